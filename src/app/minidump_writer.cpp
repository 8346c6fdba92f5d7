#include "app/minidump_writer.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/cpu_context.h"
#include "app/elf_build_id.h"
#include "app/utf16_text.h"
#include "platform/eintr.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace app {
namespace {

using minidump::LocationDescriptor;

// Bytes kept below the stack pointer: the x86-64 red zone, which leaf functions use without moving it.
constexpr uint64_t kRedZone = 128;
// The stack is copied from its pointer upwards, at most this much.
constexpr uint64_t kMaxStackBytes = 1 << 20;
// Code kept on each side of the instruction pointer.
constexpr uint64_t kCodeAround = 256;
constexpr size_t kMaxBuildId = 64;

struct Region {
  uint64_t start = 0;
  uint64_t size = 0;
};

// Writes records at offsets handed out in order; remembers whether every write succeeded.
class DumpFile {
 public:
  explicit DumpFile(int fd) : fd_(fd) {}

  // Space for size bytes at the next 8-byte boundary.
  uint32_t Reserve(uint64_t size) {
    uint64_t rva = (end_ + 7) & ~uint64_t{7};
    if (rva + size > UINT32_MAX) {
      ok_ = false;
      return 0;
    }
    end_ = rva + size;
    return static_cast<uint32_t>(rva);
  }

  void WriteAt(uint32_t rva, const void* data, uint64_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
      // The raw system call: the stack copied here holds a sanitizer's poisoned red zones, which its
      // checking wrapper of pwrite would report instead of letting the kernel copy them.
      const long n =
          platform::RetryOnEintr([&] { return ::syscall(SYS_pwrite64, fd_, bytes, size, static_cast<off_t>(rva)); });
      if (n <= 0) {
        ok_ = false;  // the rest stays zero: the file is sized at the end
        return;
      }
      bytes += n;
      rva += static_cast<uint32_t>(n);
      size -= static_cast<uint64_t>(n);
    }
  }

  LocationDescriptor Append(const void* data, uint64_t size) {
    uint32_t rva = Reserve(size);
    if (ok_) WriteAt(rva, data, size);
    return {static_cast<uint32_t>(size), rva};
  }

  bool Finish() {
    return platform::RetryOnEintr([&] { return ::ftruncate(fd_, static_cast<off_t>(end_)); }) == 0 && ok_;
  }

 private:
  int fd_;
  uint64_t end_ = 0;
  bool ok_ = true;
};

// Appends a length-prefixed, zero-terminated UTF-16 string.
uint32_t AppendString(DumpFile& file, const char16_t* text, size_t length) {
  const uint32_t bytes = static_cast<uint32_t>(length * sizeof(char16_t));
  const uint32_t rva = file.Reserve(sizeof(uint32_t) + bytes + sizeof(char16_t));
  const char16_t terminator = 0;
  file.WriteAt(rva, &bytes, sizeof(bytes));
  file.WriteAt(rva + sizeof(uint32_t), text, bytes);
  file.WriteAt(rva + sizeof(uint32_t) + bytes, &terminator, sizeof(terminator));
  return rva;
}

// The stack from just below the pointer to the top of its mapping, or to the ceiling when that lies in
// the mapping: above it the main thread's stack holds the program's arguments and environment.
Region StackRegion(std::string_view maps, uint64_t stack_pointer, uint64_t ceiling) {
  MapsEntry mapping;
  if (!FindMapping(maps, stack_pointer, &mapping) || !mapping.readable) return {};
  const uint64_t start = std::max(mapping.start, stack_pointer - std::min(stack_pointer, kRedZone));
  const uint64_t end = ceiling > start && ceiling < mapping.end ? ceiling : mapping.end;
  return {start, std::min(end - start, kMaxStackBytes)};
}

// Where the main thread's stack began ("startstack" of /proc/self/stat): argc, then the argument and
// environment pointers, the auxiliary vector and the strings themselves lie at and above it, and none
// of that belongs in a dump meant for support. 0 when it cannot be read.
uint64_t MainStackStart() {
  constexpr int kStartStackField = 28;
  return platform::ProcessStatField(::getpid(), kStartStackField).value_or(0);
}

// The code around the instruction pointer, within its mapping.
Region CodeRegion(std::string_view maps, uint64_t instruction_pointer) {
  MapsEntry mapping;
  if (!FindMapping(maps, instruction_pointer, &mapping) || !mapping.readable) return {};
  const uint64_t start = std::max(mapping.start, instruction_pointer - std::min(instruction_pointer, kCodeAround));
  const uint64_t end =
      std::min(mapping.end, instruction_pointer + std::min(kCodeAround, UINT64_MAX - instruction_pointer));
  return {start, end - start};
}

bool Overlap(const Region& a, const Region& b) { return a.start < b.start + b.size && b.start < a.start + a.size; }

// "6.1.0-18-amd64" gives 6, 1 and 0; missing parts stay 0.
void ParseKernelRelease(const char* release, uint32_t* parts, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t value = 0;
    while (*release >= '0' && *release <= '9') value = value * 10 + static_cast<uint32_t>(*release++ - '0');
    parts[i] = value;
    if (*release != '.') return;
    ++release;
  }
}

}  // namespace

MinidumpWriter::MinidumpWriter()
    : maps_(new char[kMapsCapacity]),
      modules_(new ModuleRange[kModuleCapacity]),
      name_(new char16_t[kNameCapacity]),
      main_stack_start_(MainStackStart()) {
  system_info_.processor_architecture = kCpuArchitecture;
  system_info_.platform_id = minidump::kPlatformLinux;
  system_info_.number_of_processors = static_cast<uint8_t>(std::clamp<long>(::sysconf(_SC_NPROCESSORS_ONLN), 1, 255));
  FillCpuInfo(&system_info_);
  struct utsname names;
  if (::uname(&names) == 0) {
    uint32_t version[3] = {};
    ParseKernelRelease(names.release, version, 3);
    system_info_.major_version = version[0];
    system_info_.minor_version = version[1];
    system_info_.build_number = version[2];
    char csd[kCsdCapacity];
    int length =
        std::snprintf(csd, sizeof(csd), "%s %s %s %s", names.sysname, names.release, names.version, names.machine);
    csd_length_ = Utf8ToUtf16(std::string_view(csd, static_cast<size_t>(std::clamp(length, 0, int{kCsdCapacity} - 1))),
                              csd_, kCsdCapacity);
  }
}

std::string_view MinidumpWriter::ReadMaps() {
  const platform::UniqueFd fd(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {};
  size_t length = 0;
  while (length < kMapsCapacity) {
    const ssize_t n =
        platform::RetryOnEintr([&] { return ::read(fd.get(), maps_.get() + length, kMapsCapacity - length); });
    if (n <= 0) break;
    length += static_cast<size_t>(n);
  }
  std::string_view maps(maps_.get(), length);
  if (length == kMapsCapacity) maps = maps.substr(0, maps.rfind('\n') + 1);  // drop a cut-off line
  return maps;
}

bool MinidumpWriter::Write(int fd, const CrashReport& crash) {
  const std::string_view maps = ReadMaps();
  CpuContext context;
  FillCpuContext(*crash.context, &context);
  const Region stack = StackRegion(maps, StackPointer(*crash.context), main_stack_start_);
  Region code = CodeRegion(maps, InstructionPointer(*crash.context));
  if (Overlap(stack, code)) code = {};

  DumpFile file(fd);
  constexpr uint32_t kStreamCount = 6;
  minidump::Directory directory[kStreamCount];
  const uint32_t header_rva = file.Reserve(sizeof(minidump::Header));
  const uint32_t directory_rva = file.Reserve(sizeof(directory));

  minidump::SystemInfo system_info = system_info_;
  system_info.csd_version_rva = AppendString(file, csd_, csd_length_);
  directory[0] = {minidump::kSystemInfoStream, file.Append(&system_info, sizeof(system_info))};

  const LocationDescriptor context_location = file.Append(&context, sizeof(context));

  // Memory: the stack first, then the code; the thread record points at the stack's copy.
  minidump::MemoryDescriptor memory[2];
  uint32_t memory_count = 0;
  for (const Region& region : {stack, code}) {
    if (region.size == 0) continue;
    const uint32_t rva = file.Reserve(region.size);
    file.WriteAt(rva, reinterpret_cast<const void*>(region.start), region.size);
    memory[memory_count++] = {region.start, {static_cast<uint32_t>(region.size), rva}};
  }
  const uint32_t list_rva = file.Reserve(sizeof(uint32_t) + memory_count * sizeof(minidump::MemoryDescriptor));
  file.WriteAt(list_rva, &memory_count, sizeof(memory_count));
  file.WriteAt(list_rva + sizeof(uint32_t), memory, memory_count * sizeof(minidump::MemoryDescriptor));
  directory[1] = {
      minidump::kMemoryListStream,
      {static_cast<uint32_t>(sizeof(uint32_t) + memory_count * sizeof(minidump::MemoryDescriptor)), list_rva}};

  struct {
    uint32_t count = 1;
    minidump::Thread thread{};
  } __attribute__((packed)) threads;
  threads.thread.thread_id = static_cast<uint32_t>(crash.thread_id);
  threads.thread.thread_context = context_location;
  if (stack.size != 0) threads.thread.stack = memory[0];
  directory[2] = {minidump::kThreadListStream, file.Append(&threads, sizeof(threads))};

  minidump::ExceptionStream exception{};
  exception.thread_id = static_cast<uint32_t>(crash.thread_id);
  exception.exception_record.exception_code = static_cast<uint32_t>(crash.signal);
  exception.exception_record.exception_flags = static_cast<uint32_t>(crash.info->si_code);
  // Only a fault raised by the processor has an address; a signal sent by kill or abort carries the
  // sender in that place.
  if (crash.info->si_code > 0) {
    exception.exception_record.exception_address = reinterpret_cast<uint64_t>(crash.info->si_addr);
  }
  exception.thread_context = context_location;
  directory[3] = {minidump::kExceptionStream, file.Append(&exception, sizeof(exception))};

  const uint32_t module_count = static_cast<uint32_t>(CollectModules(maps, modules_.get(), kModuleCapacity));
  const uint32_t modules_rva = file.Reserve(sizeof(uint32_t) + uint64_t{module_count} * sizeof(minidump::Module));
  file.WriteAt(modules_rva, &module_count, sizeof(module_count));
  for (uint32_t i = 0; i < module_count; ++i) {
    const ModuleRange& range = modules_[i];
    minidump::Module module{};
    module.base_of_image = range.base;
    module.size_of_image = static_cast<uint32_t>(std::min<uint64_t>(range.end - range.base, UINT32_MAX));
    module.module_name_rva = AppendString(file, name_.get(), Utf8ToUtf16(range.path, name_.get(), kNameCapacity));
    struct {
      uint32_t signature = minidump::kCvSignatureElfBuildId;
      uint8_t build_id[kMaxBuildId];
    } __attribute__((packed)) code_view;
    const size_t id_length = ReadElfBuildId(maps, range.base, code_view.build_id, kMaxBuildId);
    if (id_length != 0) module.cv_record = file.Append(&code_view, sizeof(uint32_t) + id_length);
    file.WriteAt(modules_rva + sizeof(uint32_t) + i * sizeof(minidump::Module), &module, sizeof(module));
  }
  directory[4] = {minidump::kModuleListStream,
                  {static_cast<uint32_t>(sizeof(uint32_t) + module_count * sizeof(minidump::Module)), modules_rva}};

  directory[5] = {minidump::kLinuxMapsStream, file.Append(maps.data(), maps.size())};

  const minidump::Header header{minidump::kSignature,
                                minidump::kVersion,
                                kStreamCount,
                                directory_rva,
                                0,
                                static_cast<uint32_t>(crash.utc_seconds),
                                0};
  file.WriteAt(header_rva, &header, sizeof(header));
  file.WriteAt(directory_rva, directory, sizeof(directory));
  return file.Finish();
}

}  // namespace app
