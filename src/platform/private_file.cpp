#include "platform/private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/eintr.h"

namespace platform {

namespace {

bool IsPrivateTo(const struct stat& st, uid_t owner) {
  return st.st_uid == owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens path for reading when it is a regular file that passes, without following a final link. A
// path-only descriptor comes first: it names the file without opening it, so that a FIFO or a device
// put there is neither waited on nor touched by an open.
template <typename Passes>
UniqueFd OpenRegularFile(const std::string& path, Passes passes) {
  UniqueFd named(RetryOnEintr([&] { return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
  struct stat st;
  if (!named.valid() || ::fstat(named.get(), &st) != 0 || !S_ISREG(st.st_mode) || !passes(st)) return UniqueFd();
  // Opened again through the descriptor, which still names the same file whatever the path names now.
  const std::string same = "/proc/self/fd/" + std::to_string(named.get());
  return UniqueFd(RetryOnEintr([&] { return ::open(same.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
}

// Links followed on the way to a folder before giving up: the kernel's own bound.
constexpr int kMaxLinks = 40;

bool OwnedByUserOrRoot(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// A folder on the way that no other account can rename things in.
bool IsSafeAncestor(const struct stat& st) {
  if (!S_ISDIR(st.st_mode) || !OwnedByUserOrRoot(st)) return false;
  return (st.st_mode & S_IWOTH) == 0 || (st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0);
}

// Puts the components of path in front of the pending ones (kept in reverse order, next at the back).
void PushComponents(std::string_view path, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

}  // namespace

bool IsInside(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

bool IsPrivate(const struct stat& st) { return IsPrivateTo(st, ::geteuid()); }

UniqueFd OpenPrivateFile(const std::string& path) { return OpenRegularFile(path, IsPrivate); }

UniqueFd OpenFileOf(const std::string& path, uid_t owner) {
  return OpenRegularFile(path, [owner](const struct stat& st) { return IsPrivateTo(st, owner); });
}

UniqueFd OpenTrustedProgram(const std::string& path) {
  return OpenRegularFile(path,
                         [](const struct stat& st) { return IsPrivateTo(st, ::geteuid()) || IsPrivateTo(st, 0); });
}

bool StillNamesFile(const std::string& path, int fd) {
  UniqueFd now = OpenPrivateFile(path);
  struct stat a, b;
  return now.valid() && ::fstat(fd, &a) == 0 && ::fstat(now.get(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool IsPrivateFolder(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  // The walk starts from a folder taken as it stands, whose own place the user chose: the home folder
  // (which may lie on a mount that others own) or the root.
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env != nullptr && home_env[0] == '/' ? home_env : "";
  std::string reached = "/";
  std::string_view rest = path;
  if (!home.empty() && IsInside(path, home)) {
    reached = home;
    while (reached.size() > 1 && reached.back() == '/') reached.pop_back();
    rest.remove_prefix(reached.size());
  }
  struct stat st;
  if (::stat(reached.c_str(), &st) != 0 || !IsSafeAncestor(st)) return false;

  std::vector<std::string> pending;
  PushComponents(rest, pending);
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == "..") {
      // reached has no links in it, so its parent is what ".." names.
      const size_t slash = reached.rfind('/');
      reached.resize(slash == 0 ? 1 : slash);
      continue;
    }
    const std::string next = (reached == "/" ? "" : reached) + "/" + part;
    if (::lstat(next.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) {
      // Only the user or root can have made it, and nobody else can replace it (its folder is safe);
      // the folder itself must not be a link.
      if (!OwnedByUserOrRoot(st) || pending.empty() || ++links > kMaxLinks) return false;
      std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
      const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
      if (length <= 0 || static_cast<size_t>(length) >= target.size()) return false;
      target.resize(static_cast<size_t>(length));
      if (target.front() == '/') {
        reached = "/";
        if (::stat("/", &st) != 0 || !IsSafeAncestor(st)) return false;
      }
      PushComponents(target, pending);
      continue;
    }
    if (pending.empty()) return S_ISDIR(st.st_mode) && IsPrivate(st);
    if (!IsSafeAncestor(st)) return false;
    reached = next;
  }
  // The path named a folder on the way itself ("/", the home folder, or one ending in ".."): it must be
  // private too.
  return ::lstat(reached.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && IsPrivate(st);
}

std::optional<std::string> MakePrivateFolder(const std::string& path) {
  if (!CreateFolderTree(path, 0700) || !IsPrivateFolder(path)) return std::nullopt;
  return path;
}

bool CreateFolderTree(const std::string& path, mode_t mode) {
  // Walks up to the first existing ancestor, then creates the missing folders from the top down. A loop
  // over prefix lengths rather than recursion over copies, so that a path of many separators costs
  // neither stack nor quadratic copying.
  std::vector<size_t> missing;
  std::string prefix = path;  // prefix.c_str() is cut to the length under test by a NUL
  size_t length = path.size();
  struct stat st;
  while (length > 0) {
    prefix[length] = '\0';
    const bool exists = ::stat(prefix.c_str(), &st) == 0;
    prefix[length] = path[length];
    if (exists) break;
    missing.push_back(length);
    const size_t slash = path.rfind('/', length - 1);
    if (slash == std::string::npos) break;
    length = slash;
  }
  // A failure shows in the final check: a folder that could not be made is not there.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    prefix[*it] = '\0';
    ::mkdir(prefix.c_str(), mode);
    prefix[*it] = path[*it];
  }
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
