#include "app/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/write_all.h"

namespace app {
namespace {

// Moves from to path without replacing anything. renameat2 does it in one step; on file systems that
// lack it, a hard link gives the same guarantee.
bool MoveIntoPlace(const std::string& from, const std::string& path) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  return ::link(from.c_str(), path.c_str()) == 0;
}

}  // namespace

bool PublishNewFile(const std::string& path, std::string_view content) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A hidden name, so that nothing lists the unfinished file.
  std::string temporary = folder + "." + name + ".XXXXXX";
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // fsync before the move: after a power cut the file is either absent or complete, never empty.
  bool written = platform::WriteAll(fd, content) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  const bool placed = written && MoveIntoPlace(temporary, path);
  // After a rename the temporary name is gone already; after a link or a failure it must go.
  ::unlink(temporary.c_str());
  return placed;
}

}  // namespace app
