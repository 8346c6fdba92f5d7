#include "install/update_cache.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "install/local_files.h"
#include "install/names.h"
#include "net/version_check.h"
#include "platform/write_all.h"

namespace install {
namespace {

constexpr size_t kPieceSize = 1024;


}  // namespace

std::string InstallerCachePath() { return GetTempDir() + "/" + kInstallerCacheFileName; }

std::string UpdateInfoCachePath() { return GetTempDir() + "/" + kUpdateInfoCacheFileName; }

bool WriteUpdateInfo(const std::string& path, std::string_view text) {
  if (path.empty()) return false;
  std::string temp = path + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = platform::WriteAll(fd, text) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return !text.empty();
}

std::string ReadUpdateInfo(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string text;
  char piece[kPieceSize];
  for (;;) {
    ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + static_cast<size_t>(n) > net::kMaxVersionAnswerBytes) {
      text.clear();
      break;
    }
    if (n == 0) break;
    text.append(piece, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace install
