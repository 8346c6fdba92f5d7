/*
 * Reads the start of a file with plain POSIX calls, retrying interrupted ones, and cuts the result
 * to the bytes that arrived.
 */
#include "stats/small_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace stats {

std::optional<std::string> ReadFileHead(const std::string& path, size_t max_bytes) {
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  std::string text(max_bytes, '\0');
  size_t used = 0;
  bool ok = true;
  while (used < max_bytes) {
    // A read may return fewer bytes than asked for.
    const ssize_t n = ::read(fd, text.data() + used, max_bytes - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  text.resize(used);
  return text;
}

}  // namespace stats
