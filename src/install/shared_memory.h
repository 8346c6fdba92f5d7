#pragma once
// CSharedMemory: the named shared-memory regions of the installer progress channel.
//
// A region's message slot starts at offset 0: one text ended by a NUL byte; a first byte of 0 means
// "no message". The writer puts the text behind the first byte before it stores the first byte, and
// the reader reads the first byte before the rest, so a reader never takes a half-written message
// from a writer that follows the same order (the installer peer does). Both go through the region's
// descriptor (see platform/shared_memory.h): a region shrunk by the other side reads as an empty slot,
// and a reader never takes in more than one message's bound, whatever the other side wrote.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shared_memory.h"

namespace install {

class CSharedMemory {
 public:
  // Size of a region this manager creates.
  static constexpr size_t kCreateSize = 102400000;
  // A message longer than this is unreadable: nothing from the other side makes the reader hold more.
  static constexpr size_t kMaxMessageBytes = 64 * 1024;

  CSharedMemory() = default;
  CSharedMemory(const CSharedMemory&) = delete;
  CSharedMemory& operator=(const CSharedMemory&) = delete;
  ~CSharedMemory() { CloseAll(); }

  // Creates a new region of that name (never one that exists already, whoever made it), mode 0600,
  // kCreateSize bytes. Its name is removed again by CloseAll. False (nothing is added) when it cannot
  // be made.
  bool Create(const std::string& name);
  // Opens the existing region of that name. False (nothing is added) when there is none.
  bool Open(const std::string& name);

  // The text in the slot of the first region opened under that name: empty when there is none or the
  // slot is empty; nothing when the message is longer than kMaxMessageBytes. A slot without a NUL
  // yields the bytes up to the end of the region.
  std::optional<std::string> Read(const std::string& name) const;

  // Copies text and its NUL into the slot of every region opened under that name. A region too small
  // for them is left unchanged.
  void Write(const std::string& name, std::string_view text);

  // Closes every region and forgets them; the names of the regions it created are removed.
  void CloseAll();

 private:
  struct Region {
    std::string name;
    platform::SharedMemoryRegion memory;
    bool created;
  };

  int next_id_ = 0;
  std::map<int, Region> regions_;
};

}  // namespace install
