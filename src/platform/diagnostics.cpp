#include "platform/diagnostics.h"

#include <unistd.h>

#include <string>

namespace platform {

void OutputDebugString(std::string_view text) {
  if (text.ends_with("\r\n")) text.remove_suffix(2);
  else if (text.ends_with('\n')) text.remove_suffix(1);
  std::string line(text);
  line += '\n';
  // One write per line, so that lines of different threads never interleave.
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace platform
