/*
 * Writes a whole buffer by dropping what each write accepted and repeating; a write of 0 bytes
 * counts as failure.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include "platform/eintr.h"

namespace platform {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = RetryOnEintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace platform
