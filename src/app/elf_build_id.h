#pragma once
// The GNU build id of an ELF image loaded in this process, read from memory. It lets a debugger match
// each module of a crash dump with its file.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace app {

// Copies the build id of the image whose ELF header is mapped at base (a module start from
// CollectModules) into out; returns its length, or 0 when the image has none or it is longer than
// capacity. Every read is checked against the maps text first, so a damaged or half-unmapped image
// gives 0 instead of a fault. Async-signal-safe.
size_t ReadElfBuildId(std::string_view maps, uint64_t base, uint8_t* out, size_t capacity);

}  // namespace app
