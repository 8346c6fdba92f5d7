#pragma once
// Reading the text of /proc/self/maps without allocating, so that a signal handler can use it: single
// lines, the mapping that holds an address, readable ranges, and the loaded modules.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace app {

struct MapsEntry {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t offset = 0;
  bool readable = false;
  std::string_view path;  // empty for anonymous mappings; "[stack]" and the like as they stand
};

// One line of the maps text, without its line end. False for a line that does not have the form
// "start-end perms offset dev inode [path]" or whose end is not above its start.
bool ParseMapsLine(std::string_view line, MapsEntry* entry);

// Calls visit(const MapsEntry&) for every well-formed line, in order; malformed lines are skipped.
template <typename Visit>
void ForEachMapping(std::string_view maps, Visit&& visit) {
  while (!maps.empty()) {
    size_t line_end = maps.find('\n');
    std::string_view line = maps.substr(0, line_end);
    maps.remove_prefix(line_end == std::string_view::npos ? maps.size() : line_end + 1);
    MapsEntry entry;
    if (ParseMapsLine(line, &entry)) visit(entry);
  }
}

// The mapping that holds the address; false when none does.
bool FindMapping(std::string_view maps, uint64_t address, MapsEntry* entry);

// True when every byte of [address, address + size) lies in readable mappings.
bool IsReadableRange(std::string_view maps, uint64_t address, uint64_t size);

// A file mapped into the process: from the start of its mapping at file offset 0 to the end of the
// last mapping of the same file that follows it.
struct ModuleRange {
  uint64_t base = 0;
  uint64_t end = 0;
  std::string_view path;
};

// Fills at most capacity modules, in address order; returns how many. Only files (paths starting with
// "/") count; a mapping of a file that does not start at offset 0 extends the module just before it
// when that is the same file, and is ignored otherwise.
size_t CollectModules(std::string_view maps, ModuleRange* modules, size_t capacity);

}  // namespace app
