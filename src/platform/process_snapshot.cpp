#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/bounded_read.h"
#include "platform/private_file.h"
#include "platform/process.h"

namespace platform {
namespace {

// Enough of /proc's status and stat texts for the fields read here, and of a command line for its first
// word (an image name is far shorter).
constexpr size_t kMaxProcText = 4096;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a link of /proc names; empty when it cannot be read.
std::string LinkTarget(const std::string& link) {
  char buffer[4096];
  ssize_t n = ::readlink(link.c_str(), buffer, sizeof(buffer));
  if (n <= 0 || static_cast<size_t>(n) == sizeof(buffer)) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

// The target of /proc/<pid>/exe. A program whose file was replaced or removed while it runs shows as
// "<path> (deleted)"; that suffix is not part of its name.
std::string ExePath(const std::string& proc_dir) {
  std::string path = LinkTarget(proc_dir + "/exe");
  constexpr std::string_view kDeleted = " (deleted)";
  struct stat st;
  if (path.ends_with(kDeleted) && ::lstat(path.c_str(), &st) != 0) path.resize(path.size() - kDeleted.size());
  return path;
}

// argv[0] from /proc/<pid>/cmdline (the words there are separated by NUL bytes).
std::string FirstCommandWord(const std::string& proc_dir) {
  std::optional<std::string> words = ReadFileUpTo(proc_dir + "/cmdline", kMaxProcText);
  if (!words) return std::string();
  return words->substr(0, words->find('\0'));
}

// The real uid, from the "Uid:" line of /proc/<pid>/status (real, effective, saved, file system).
std::optional<uid_t> RealUid(const std::string& proc_dir) {
  std::optional<std::string> status = ReadFileUpTo(proc_dir + "/status", kMaxProcText);
  if (!status) return std::nullopt;
  const size_t line = status->find("\nUid:");
  if (line == std::string::npos) return std::nullopt;
  const char* begin = status->c_str() + line + 5;
  while (*begin == '\t' || *begin == ' ') ++begin;
  uid_t uid = 0;
  auto [end, ec] = std::from_chars(begin, status->c_str() + status->size(), uid);
  if (ec != std::errc()) return std::nullopt;
  return uid;
}

}  // namespace

std::optional<unsigned long long> ProcessStatField(pid_t pid, int field) {
  // The name in parentheses may hold blanks and parentheses itself: the fields count from the last ")".
  std::optional<std::string> stat = ReadFileUpTo("/proc/" + std::to_string(pid) + "/stat", kMaxProcText);
  if (!stat) return std::nullopt;
  const size_t paren = stat->rfind(')');
  if (paren == std::string::npos || field < 3) return std::nullopt;
  // After ")" come the fields from the third (state) on.
  const int fields_to_skip = field - 3;
  const char* p = stat->c_str() + paren + 1;
  const char* end = stat->c_str() + stat->size();
  for (int skipped = 0; skipped <= fields_to_skip; ++skipped) {
    while (p < end && *p == ' ') ++p;
    if (skipped == fields_to_skip) break;
    while (p < end && *p != ' ') ++p;
  }
  unsigned long long value = 0;
  if (std::from_chars(p, end, value).ec != std::errc()) return std::nullopt;
  return value;
}

std::optional<unsigned long long> ProcessStartTime(pid_t pid) {
  constexpr int kStartTimeField = 22;
  return ProcessStatField(pid, kStartTimeField);
}

bool UsedByOwnProcess(const std::string& path) {
  auto within = [&](const std::string& target) { return !target.empty() && IsInside(target, path); };
  for (const ProcessEntry& process : SnapshotProcesses()) {
    const std::string dir = "/proc/" + std::to_string(process.pid);
    if (within(LinkTarget(dir + "/exe")) || within(LinkTarget(dir + "/cwd"))) return true;
    std::unique_ptr<DIR, DirCloser> fds(::opendir((dir + "/fd").c_str()));
    if (!fds) continue;
    while (const dirent* fd = ::readdir(fds.get()))
      if (fd->d_name[0] != '.' && within(LinkTarget(dir + "/fd/" + fd->d_name))) return true;
  }
  return false;
}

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
    entries.push_back(ProcessEntry{pid, std::string(), 0});
  }
  proc.reset();
  std::sort(entries.begin(), entries.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  const uid_t own = ::getuid();
  std::vector<ProcessEntry> own_entries;
  for (ProcessEntry& entry : entries) {
    const std::string dir = "/proc/" + std::to_string(entry.pid);
    // A process that ended meanwhile gives no uid or start time and is left out.
    const std::optional<uid_t> uid = RealUid(dir);
    const std::optional<unsigned long long> start = ProcessStartTime(entry.pid);
    if (!uid || *uid != own || !start) continue;
    entry.start_time = *start;
    std::string path = ExePath(dir);
    if (path.empty()) path = FirstCommandWord(dir);
    entry.image_name = BaseName(path);
    own_entries.push_back(std::move(entry));
  }
  return own_entries;
}

}  // namespace platform
