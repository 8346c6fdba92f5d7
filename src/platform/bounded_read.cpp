#include "platform/bounded_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/eintr.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// Reads grow the text by at most this much at a time, so a large bound costs nothing up front.
constexpr size_t kPieceSize = 64 * 1024;

}  // namespace

std::optional<std::string> ReadUpTo(int fd, size_t max_bytes) {
  std::string text;
  while (text.size() < max_bytes) {
    const size_t used = text.size();
    text.resize(used + std::min(kPieceSize, max_bytes - used));
    const ssize_t n = RetryOnEintr([&] { return ::read(fd, text.data() + used, text.size() - used); });
    if (n < 0) return std::nullopt;
    text.resize(used + static_cast<size_t>(n));
    if (n == 0) break;
  }
  return text;
}

std::optional<std::string> ReadFileUpTo(const std::string& path, size_t max_bytes) {
  UniqueFd fd(RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
  if (!fd.valid()) return std::nullopt;
  return ReadUpTo(fd.get(), max_bytes);
}

}  // namespace platform
