/*
 * Follows an image's own tables in memory, from the ELF header through the program headers to the
 * note segments, until a note holds the id. ReadElfBuildId goes through the program headers twice,
 * since their addresses can be used only once the first loadable segment has given the load bias.
 * Reads are checked against the maps text, which therefore has to describe the mappings as they
 * are now.
 */
#include "app/elf_build_id.h"

#include <elf.h>

#include <cstring>

#include "app/proc_maps.h"

namespace app {
namespace {

// Copies a record out of process memory after checking that it is mapped readable.
template <typename T>
bool ReadRecord(std::string_view maps, uint64_t address, T* record) {
  if (!IsReadableRange(maps, address, sizeof(T))) return false;
  std::memcpy(record, reinterpret_cast<const void*>(address), sizeof(T));
  return true;
}

// Note names and descriptions are padded to four bytes: a size of 5 takes 8, a size of 20 stays
// 20.
size_t Align4(size_t size) { return (size + 3) & ~size_t{3}; }

// Scans one note segment for the GNU build id.
size_t FindBuildIdNote(std::string_view maps, uint64_t address, uint64_t size, uint8_t* out, size_t capacity) {
  if (!IsReadableRange(maps, address, size)) return 0;
  const auto* notes = reinterpret_cast<const uint8_t*>(address);
  uint64_t at = 0;
  // The size check in the loop keeps at from passing size, so this subtraction cannot wrap.
  while (size - at >= sizeof(Elf64_Nhdr)) {
    Elf64_Nhdr note;
    std::memcpy(&note, notes + at, sizeof(note));
    at += sizeof(note);
    const uint64_t name_size = Align4(note.n_namesz);
    const uint64_t desc_size = Align4(note.n_descsz);
    if (name_size > size - at || desc_size > size - at - name_size) return 0;
    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(notes + at, "GNU", 4) == 0) {
      // An id that does not fit is refused whole, since a shortened one would not match its file.
      if (note.n_descsz == 0 || note.n_descsz > capacity) return 0;
      std::memcpy(out, notes + at + name_size, note.n_descsz);
      return note.n_descsz;
    }
    at += name_size + desc_size;
  }
  return 0;
}

}  // namespace

size_t ReadElfBuildId(std::string_view maps, uint64_t base, uint8_t* out, size_t capacity) {
  Elf64_Ehdr header;
  if (!ReadRecord(maps, base, &header)) return 0;
  // The table is indexed in steps of sizeof(Elf64_Phdr), so a different entry size would be
  // misread.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phoff > UINT32_MAX) {
    return 0;
  }
  const uint64_t table = base + header.e_phoff;
  // The load bias: the first loadable segment starts the image, which is mapped at base.
  uint64_t bias = 0;
  bool have_bias = false;
  for (unsigned i = 0; i < header.e_phnum && !have_bias; ++i) {
    Elf64_Phdr segment;
    if (!ReadRecord(maps, table + i * sizeof(Elf64_Phdr), &segment)) return 0;
    if (segment.p_type == PT_LOAD) {
      // An image linked at 0x400000 with offset 0 and mapped there has bias 0; one linked at 0 has
      // bias base.
      bias = base - (segment.p_vaddr - segment.p_offset);
      have_bias = true;
    }
  }
  if (!have_bias) return 0;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!ReadRecord(maps, table + i * sizeof(Elf64_Phdr), &segment)) return 0;
    if (segment.p_type != PT_NOTE) continue;
    size_t length = FindBuildIdNote(maps, bias + segment.p_vaddr, segment.p_filesz, out, capacity);
    if (length != 0) return length;
  }
  return 0;
}

}  // namespace app
