#include "install/shared_memory.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace install {

char* CSharedMemory::Open(const std::string& name) {
  platform::SharedMemoryRegion memory = platform::SharedMemoryRegion::OpenOrCreate(name, kCreateSize);
  if (!memory.valid() || memory.size() == 0) return nullptr;
  char* view = memory.data();
  regions_.emplace(next_id_++, Region{name, std::move(memory)});
  return view;
}

std::string CSharedMemory::Read(const std::string& name) const {
  for (const auto& [id, region] : regions_) {
    if (region.name != name) continue;
    char* slot = region.memory.data();
    const size_t size = region.memory.size();
    if (std::atomic_ref<char>(*slot).load(std::memory_order_acquire) == '\0') return std::string();
    const void* end = std::memchr(slot, '\0', size);
    return std::string(slot, end ? static_cast<const char*>(end) - slot : size);
  }
  return std::string();
}

void CSharedMemory::Write(const std::string& name, std::string_view text) {
  for (auto& [id, region] : regions_) {
    if (region.name != name || text.size() >= region.memory.size()) continue;
    char* slot = region.memory.data();
    if (!text.empty()) std::memcpy(slot + 1, text.data() + 1, text.size() - 1);
    slot[text.size()] = '\0';
    const char first = text.empty() ? '\0' : text.front();
    std::atomic_ref<char>(*slot).store(first, std::memory_order_release);
  }
}

void CSharedMemory::CloseAll() { regions_.clear(); }

}  // namespace install
