#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "platform/process.h"

namespace platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target of /proc/<pid>/exe. A program whose file was replaced or removed while it runs shows as
// "<path> (deleted)"; that suffix is not part of its name.
std::string ExePath(const std::string& proc_dir) {
  char buffer[4096];
  ssize_t n = ::readlink((proc_dir + "/exe").c_str(), buffer, sizeof(buffer));
  if (n <= 0 || static_cast<size_t>(n) == sizeof(buffer)) return std::string();
  std::string path(buffer, static_cast<size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  struct stat st;
  if (path.ends_with(kDeleted) && ::lstat(path.c_str(), &st) != 0) path.resize(path.size() - kDeleted.size());
  return path;
}

// argv[0] from /proc/<pid>/cmdline (the words there are separated by NUL bytes).
std::string FirstCommandWord(const std::string& proc_dir) {
  int fd = ::open((proc_dir + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char buffer[4096];
  ssize_t n;
  do {
    n = ::read(fd, buffer, sizeof(buffer));
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return std::string();
  return std::string(buffer, strnlen(buffer, static_cast<size_t>(n)));
}

}  // namespace

std::vector<ProcessEntry> SnapshotProcesses() {
  std::vector<ProcessEntry> entries;
  std::unique_ptr<DIR, DirCloser> proc(::opendir("/proc"));
  if (!proc) return entries;
  while (dirent* entry = ::readdir(proc.get())) {
    const char* name = entry->d_name;
    const char* end = name + strlen(name);
    pid_t pid = 0;
    auto [ptr, ec] = std::from_chars(name, end, pid);
    if (ec != std::errc() || ptr != end || pid <= 0) continue;
    entries.push_back(ProcessEntry{pid, std::string()});
  }
  proc.reset();
  std::sort(entries.begin(), entries.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  for (ProcessEntry& entry : entries) {
    const std::string dir = "/proc/" + std::to_string(entry.pid);
    std::string path = ExePath(dir);
    if (path.empty()) path = FirstCommandWord(dir);
    entry.image_name = BaseName(path);
  }
  return entries;
}

}  // namespace platform
