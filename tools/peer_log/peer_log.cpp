/*
 * Both entry points build their whole text in memory and hand it to one writer, which opens the
 * file named by VANTIKO_PEER_LOG for that call alone; the flag they pass decides between replacing
 * and appending.
 */
#include "peer_log.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/write_all.h"

namespace {

void WriteToLog(const std::string& text, int mode_flags) {
  const char* path = std::getenv("VANTIKO_PEER_LOG");
  if (path == nullptr || *path == '\0') return;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | mode_flags, 0600);
  if (fd < 0) return;
  // One write, so that a reader never sees half a record.
  platform::WriteAll(fd, text);
  ::close(fd);
}

}  // namespace

void RecordPeerStart(int argc, char** argv) {
  char cwd[PATH_MAX];
  // When getcwd fails the first line stays empty, so the arguments still begin on the second.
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
