#include "app/proc_maps.h"

namespace app {
namespace {

// Reads a hexadecimal number and drops it from the text; false when there is none or it overflows.
bool TakeHex(std::string_view* text, uint64_t* value) {
  uint64_t result = 0;
  size_t i = 0;
  for (; i < text->size(); ++i) {
    char c = (*text)[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (result >> 60) return false;
    result = result << 4 | digit;
  }
  if (i == 0) return false;
  text->remove_prefix(i);
  *value = result;
  return true;
}

bool TakeChar(std::string_view* text, char c) {
  if (text->empty() || text->front() != c) return false;
  text->remove_prefix(1);
  return true;
}

// Drops a field that is not needed (device, inode) and the blanks after it.
bool SkipField(std::string_view* text) {
  size_t end = text->find(' ');
  if (end == 0 || end == std::string_view::npos) return false;
  text->remove_prefix(end);
  return true;
}

void SkipBlanks(std::string_view* text) {
  while (!text->empty() && text->front() == ' ') text->remove_prefix(1);
}

}  // namespace

bool ParseMapsLine(std::string_view line, MapsEntry* entry) {
  MapsEntry parsed;
  if (!TakeHex(&line, &parsed.start) || !TakeChar(&line, '-') || !TakeHex(&line, &parsed.end)) return false;
  if (parsed.end <= parsed.start || !TakeChar(&line, ' ') || line.size() < 5) return false;
  parsed.readable = line[0] == 'r';
  line.remove_prefix(4);
  if (!TakeChar(&line, ' ') || !TakeHex(&line, &parsed.offset) || !TakeChar(&line, ' ')) return false;
  if (!SkipField(&line)) return false;  // device
  SkipBlanks(&line);
  uint64_t inode;
  if (!TakeHex(&line, &inode)) return false;  // decimal, but only its presence matters
  SkipBlanks(&line);
  parsed.path = line;
  *entry = parsed;
  return true;
}

bool FindMapping(std::string_view maps, uint64_t address, MapsEntry* entry) {
  bool found = false;
  ForEachMapping(maps, [&](const MapsEntry& mapping) {
    if (!found && address >= mapping.start && address < mapping.end) {
      *entry = mapping;
      found = true;
    }
  });
  return found;
}

bool IsReadableRange(std::string_view maps, uint64_t address, uint64_t size) {
  if (size == 0) return true;
  if (address + size < address) return false;
  // The lines are in address order, so the range is covered when readable mappings follow each other
  // from its start to its end.
  uint64_t covered_to = address;
  const uint64_t end = address + size;
  ForEachMapping(maps, [&](const MapsEntry& mapping) {
    if (covered_to < end && mapping.readable && mapping.start <= covered_to && mapping.end > covered_to) {
      covered_to = mapping.end;
    }
  });
  return covered_to >= end;
}

size_t CollectModules(std::string_view maps, ModuleRange* modules, size_t capacity) {
  size_t count = 0;
  bool extending = false;  // whether the latest module may still grow
  ForEachMapping(maps, [&](const MapsEntry& mapping) {
    if (mapping.path.empty() || mapping.path.front() != '/') {
      extending = false;
      return;
    }
    if (extending && mapping.path == modules[count - 1].path && mapping.start >= modules[count - 1].end) {
      modules[count - 1].end = mapping.end;
      return;
    }
    extending = false;
    if (mapping.offset != 0 || count == capacity) return;
    modules[count++] = ModuleRange{mapping.start, mapping.end, mapping.path};
    extending = true;
  });
  return count;
}

}  // namespace app
