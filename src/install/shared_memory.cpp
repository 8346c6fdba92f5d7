#include "install/shared_memory.h"

#include <utility>

namespace install {

bool CSharedMemory::Create(const std::string& name) {
  platform::SharedMemoryRegion memory = platform::SharedMemoryRegion::CreateNew(name, kCreateSize);
  if (!memory.valid()) return false;
  regions_.emplace(next_id_++, Region{name, std::move(memory), true});
  return true;
}

bool CSharedMemory::Open(const std::string& name) {
  platform::SharedMemoryRegion memory = platform::SharedMemoryRegion::OpenExisting(name);
  if (!memory.valid()) return false;
  regions_.emplace(next_id_++, Region{name, std::move(memory), false});
  return true;
}

std::optional<std::string> CSharedMemory::Read(const std::string& name) const {
  for (const auto& [id, region] : regions_) {
    if (region.name != name) continue;
    std::optional<std::string> first = region.memory.Read(0, 1);
    if (!first || first->empty() || first->front() == '\0') return std::string();
    // The writer stored the first byte last, in a system call of its own: once that byte shows, what it
    // wrote before is complete.
    // One byte over the bound tells a message at the limit from a longer one.
    std::optional<std::string> text = region.memory.Read(0, kMaxMessageBytes + 1);
    if (!text) return std::string();
    const size_t end = text->find('\0');
    if (end != std::string::npos) text->resize(end);
    else if (text->size() > kMaxMessageBytes) return std::nullopt;
    return text;
  }
  return std::string();
}

void CSharedMemory::Write(const std::string& name, std::string_view text) {
  for (auto& [id, region] : regions_) {
    if (region.name != name || text.size() >= region.memory.size()) continue;
    if (!text.empty()) {
      std::string rest(text.substr(1));
      rest.push_back('\0');
      if (!region.memory.Write(1, rest)) continue;
    }
    const char first = text.empty() ? '\0' : text.front();
    region.memory.Write(0, std::string_view(&first, 1));
  }
}

void CSharedMemory::CloseAll() {
  for (const auto& [id, region] : regions_) {
    if (region.created) platform::SharedMemoryRegion::Unlink(region.name);
  }
  regions_.clear();
}

}  // namespace install
