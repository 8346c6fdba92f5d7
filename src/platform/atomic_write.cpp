#include "platform/atomic_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace platform {
namespace {

// Moves from to path without replacing anything. renameat2 does it in one step; on file systems that
// lack it, a hard link gives the same guarantee.
bool MoveWithoutReplacing(const std::string& from, const std::string& path) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  return ::link(from.c_str(), path.c_str()) == 0;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode, ExistingFile existing) {
  if (path.empty() || path.back() == '/') return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A hidden name, so that nothing lists the unfinished file.
  std::string temporary = folder + "." + name + ".XXXXXX";
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  // fsync before the move: after a power cut the file is either absent or complete, never empty.
  bool written = WriteAll(fd.get(), content) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
  written = fd.Close() && written;
  const bool placed = written && (existing == ExistingFile::kReplace ? ::rename(temporary.c_str(), path.c_str()) == 0
                                                                     : MoveWithoutReplacing(temporary, path));
  // After a rename the temporary name is gone already; after a link or a failure it must go.
  ::unlink(temporary.c_str());
  return placed;
}

}  // namespace platform
