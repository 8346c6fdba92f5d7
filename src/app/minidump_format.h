/*
 * Gives the byte layout of a dump file as structs that are written to disk as they are. A reader
 * starts at Header, follows it to an array of Directory entries, and finds through them the
 * streams, which point to further data by file offset. Packing removes the padding a compiler
 * would add, and the size checks at the end stop the build when a changed field alters a checked
 * size.
 */
#pragma once
// The on-disk records of a minidump as Breakpad writes them on Linux: the Windows minidump layout
// (little-endian, packed) with Linux in the system information, signal numbers as exception codes and
// an ELF build id as each module's code-view record.

#include <cstdint>

namespace app::minidump {

constexpr uint32_t kSignature = 0x504d444d;  // "MDMP"
constexpr uint32_t kVersion = 0xa793;

enum StreamType : uint32_t {
  kThreadListStream = 3,
  kModuleListStream = 4,
  kMemoryListStream = 5,
  kExceptionStream = 6,
  kSystemInfoStream = 7,
  kLinuxMapsStream = 0x47670009,
};

constexpr uint16_t kCpuArchitectureAmd64 = 9;
constexpr uint32_t kPlatformLinux = 0x8201;
// Stored low byte first, so the file holds the bytes "LEpB", while kSignature does read "MDMP" on
// disk.
constexpr uint32_t kCvSignatureElfBuildId = 0x4270454c;  // "BpEL"

constexpr uint32_t kContextAmd64 = 0x00100000;
// Each group flag includes the architecture bit, so groups combine with a plain OR: control and
// integer together give 0x00100003.
constexpr uint32_t kContextAmd64Control = kContextAmd64 | 0x1;
constexpr uint32_t kContextAmd64Integer = kContextAmd64 | 0x2;
constexpr uint32_t kContextAmd64Segments = kContextAmd64 | 0x4;
constexpr uint32_t kContextAmd64FloatingPoint = kContextAmd64 | 0x8;

#pragma pack(push, 1)

// The rva is an offset from the start of the file, not a memory address. Both fields have 32 bits,
// which limits what a dump can refer to; a zeroed descriptor means that there is no data.
struct LocationDescriptor {
  uint32_t data_size;
  uint32_t rva;
};

struct Header {
  uint32_t signature;
  uint32_t version;
  uint32_t stream_count;
  uint32_t stream_directory_rva;
  uint32_t checksum;
  uint32_t time_date_stamp;
  uint64_t flags;
};

struct Directory {
  uint32_t stream_type;
  LocationDescriptor location;
};

struct SystemInfo {
  uint16_t processor_architecture;
  uint16_t processor_level;
  uint16_t processor_revision;
  uint8_t number_of_processors;
  uint8_t product_type;
  uint32_t major_version;
  uint32_t minor_version;
  uint32_t build_number;
  uint32_t platform_id;
  uint32_t csd_version_rva;
  uint16_t suite_mask;
  uint16_t reserved2;
  uint32_t vendor_id[3];
  uint32_t version_information;
  uint32_t feature_information;
  uint32_t amd_extended_cpu_features;
};

// Pairs an address in the crashed process with the place of its copy in the file, so a reader can
// resolve pointers found in the dump.
struct MemoryDescriptor {
  uint64_t start_of_memory_range;
  LocationDescriptor memory;
};

struct Thread {
  uint32_t thread_id;
  uint32_t suspend_count;
  uint32_t priority_class;
  uint32_t priority;
  uint64_t teb;
  MemoryDescriptor stack;
  LocationDescriptor thread_context;
};

struct FixedFileInfo {
  uint32_t fields[13];
};

// Takes 108 bytes packed; natural alignment would put reserved0 at 96 instead of 92 and make it
// 112. In the stream the records follow a 4-byte count without a gap.
struct Module {
  uint64_t base_of_image;
  uint32_t size_of_image;
  uint32_t checksum;
  uint32_t time_date_stamp;
  uint32_t module_name_rva;
  FixedFileInfo version_info;
  LocationDescriptor cv_record;
  LocationDescriptor misc_record;
  uint64_t reserved0;
  uint64_t reserved1;
};

// The writer puts the signal number in exception_code and the signal's si_code in exception_flags.
struct ExceptionRecord {
  uint32_t exception_code;
  uint32_t exception_flags;
  uint64_t exception_record;
  uint64_t exception_address;
  uint32_t number_parameters;
  uint32_t unused_alignment;
  uint64_t exception_information[15];
};

struct ExceptionStream {
  uint32_t thread_id;
  uint32_t alignment;
  ExceptionRecord exception_record;
  // Refers to the same register copy as the crashed thread's own record.
  LocationDescriptor thread_context;
};

// The fields before fxsave take 256 bytes, so that area starts at offset 256 and vector_register
// at 768. context_flags tells a reader which register groups are filled in.
struct ContextAmd64 {
  uint64_t p1_home, p2_home, p3_home, p4_home, p5_home, p6_home;
  uint32_t context_flags;
  uint32_t mx_csr;
  uint16_t cs, ds, es, fs, gs, ss;
  uint32_t eflags;
  uint64_t dr0, dr1, dr2, dr3, dr6, dr7;
  uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
  uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  uint64_t rip;
  uint8_t fxsave[512];
  uint8_t vector_register[26][16];
  uint64_t vector_control;
  uint64_t debug_control;
  uint64_t last_branch_to_rip;
  uint64_t last_branch_from_rip;
  uint64_t last_exception_to_rip;
  uint64_t last_exception_from_rip;
};

#pragma pack(pop)

static_assert(sizeof(Header) == 32);
static_assert(sizeof(Directory) == 12);
static_assert(sizeof(SystemInfo) == 56);
static_assert(sizeof(Thread) == 48);
static_assert(sizeof(Module) == 108);
static_assert(sizeof(ExceptionStream) == 168);
static_assert(sizeof(ContextAmd64) == 1232);

}  // namespace app::minidump
