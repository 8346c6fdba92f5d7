#pragma once
// CSharedMemory: the named shared-memory regions of the installer progress channel.
//
// A region's message slot starts at offset 0: one text ended by a NUL byte; a first byte of 0 means
// "no message". The writer fills the text behind the first byte before it stores the first byte, and
// the reader loads the first byte before the rest, so a reader never takes a half-written message
// from a writer that follows the same order (the installer peer does).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/shared_memory.h"

namespace install {

class CSharedMemory {
 public:
  // Size of a region this manager creates; a region that exists already is used at its own size.
  static constexpr size_t kCreateSize = 102400000;

  CSharedMemory() = default;
  CSharedMemory(const CSharedMemory&) = delete;
  CSharedMemory& operator=(const CSharedMemory&) = delete;
  ~CSharedMemory() { CloseAll(); }

  // Opens the region of that name, creating it when it does not exist, and maps it whole. Returns the
  // start of the mapping, or nullptr (nothing is added) when it can be neither opened nor mapped.
  char* Open(const std::string& name);

  // The text in the slot of the first region opened under that name; empty when there is none. A slot
  // without a NUL yields the bytes up to the end of the region.
  std::string Read(const std::string& name) const;

  // Copies text and its NUL into the slot of every region opened under that name. A region too small
  // for them is left unchanged.
  void Write(const std::string& name, std::string_view text);

  // Unmaps every region and forgets them.
  void CloseAll();

 private:
  struct Region {
    std::string name;
    platform::SharedMemoryRegion memory;
  };

  int next_id_ = 0;
  std::map<int, Region> regions_;
};

}  // namespace install
