#pragma once
// ProgressChannel: the installer progress channel, a named shared-memory region, one per object.
//
// The region's message slot starts at offset 0: one text ended by a NUL byte; a first byte of 0 means
// "no message". The writer puts the text behind the first byte before it stores the first byte, and
// the reader reads the first byte before the rest, so a reader never takes a half-written message
// from a writer that follows the same order (the installer peer does). Both go through the region's
// descriptor (see platform/shared_memory.h): a region shrunk by the other side reads as an empty slot,
// and a reader never takes in more than one message's bound, whatever the other side wrote.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shared_memory.h"

namespace install {

class ProgressChannel {
 public:
  // Size of a region this object creates.
  static constexpr size_t kCreateSize = 102400000;
  // A message longer than this is unreadable: nothing from the other side makes the reader hold more.
  static constexpr size_t kMaxMessageBytes = 64 * 1024;

  ProgressChannel() = default;
  ProgressChannel(const ProgressChannel&) = delete;
  ProgressChannel& operator=(const ProgressChannel&) = delete;
  ~ProgressChannel() { Close(); }

  // Both first close the region held before, as Close does.
  // Creates a new region of that name (never one that exists already, whoever made it), mode 0600,
  // kCreateSize bytes. Its name is removed again by Close. False (no region held) when it cannot be
  // made.
  bool Create(const std::string& name);
  // Opens the existing region of that name. False (no region held) when there is none.
  bool Open(const std::string& name);

  // The text in the slot: empty when no region is held or the slot is empty; nothing when the message
  // is longer than kMaxMessageBytes. A slot without a NUL yields the bytes up to the end of the region.
  std::optional<std::string> Read() const;

  // Copies text and its NUL into the slot. A region too small for them is left unchanged.
  void Write(std::string_view text);

  // Closes the region; its name is removed when this object created it.
  void Close();

 private:
  std::string name_;
  platform::SharedMemoryRegion memory_;
  bool created_ = false;
};

}  // namespace install
