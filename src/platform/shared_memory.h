#pragma once
// A named POSIX shared-memory region, used through its descriptor.
//
// Reads and writes go through pread and pwrite, never through a mapping: a region that another process
// shrinks can never raise SIGBUS here (a read past its current end simply returns less), and a large
// region costs only what is actually read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

class SharedMemoryRegion {
 public:
  // Creates a region of that name that did not exist before (O_EXCL: an existing object is never
  // taken over), mode 0600, sized as asked (sparse, so untouched pages cost nothing). Invalid when the
  // name exists or the region cannot be made. name without the leading "/" (it is added).
  static SharedMemoryRegion CreateNew(const std::string& name, size_t size);
  // Opens an existing region of that name for reading and writing; invalid when there is none.
  static SharedMemoryRegion OpenExisting(const std::string& name);
  // Removes the name (shm_unlink); open regions stay usable.
  static bool Unlink(const std::string& name);
  // The names of this user's regions that begin with prefix.
  static std::vector<std::string> OwnNames(std::string_view prefix);
  // Whether a process of this user holds the region of that name open.
  static bool InUse(const std::string& name);

  bool valid() const { return fd_.valid(); }
  // The region's current size; 0 when it cannot be told.
  size_t size() const;
  // Up to max_bytes from offset, fewer where the region ends; nothing when the read fails.
  std::optional<std::string> Read(size_t offset, size_t max_bytes) const;
  // Writes bytes at offset; false unless all were written. A write past the end grows the region.
  bool Write(size_t offset, std::string_view bytes) const;

 private:
  UniqueFd fd_;
};

}  // namespace platform
