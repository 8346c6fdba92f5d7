#include "peer_log.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

void WriteToLog(const std::string& text, int mode_flags) {
  const char* path = std::getenv("VANTIKO_PEER_LOG");
  if (path == nullptr || *path == '\0') return;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | mode_flags, 0600);
  if (fd < 0) return;
  // One write, so that a reader never sees half a record.
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

void RecordPeerStart(int argc, char** argv) {
  char cwd[PATH_MAX];
  std::string record = ::getcwd(cwd, sizeof cwd) ? cwd : "";
  record += '\n';
  for (int i = 1; i < argc; ++i) {
    record += argv[i];
    record += '\n';
  }
  WriteToLog(record, O_TRUNC);
}

void AppendPeerLog(std::string_view line) {
  std::string text(line);
  text += '\n';
  WriteToLog(text, O_APPEND);
}
