#include "platform/diagnostics.h"

#include <unistd.h>

#include <string>

#include "platform/write_all.h"

namespace platform {

void OutputDebugString(std::string_view text) {
  if (text.ends_with("\r\n")) text.remove_suffix(2);
  else if (text.ends_with('\n')) text.remove_suffix(1);
  std::string line(text);
  line += '\n';
  // One write per line, so that lines of different threads never interleave.
  WriteAll(STDERR_FILENO, line);
}

}  // namespace platform
