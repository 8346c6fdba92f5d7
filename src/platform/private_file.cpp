#include "platform/private_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/eintr.h"

namespace platform {

bool IsPrivate(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

UniqueFd OpenPrivateFile(const std::string& path) {
  UniqueFd fd(
      RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }));
  struct stat st;
  if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !IsPrivate(st))) fd.reset();
  return fd;
}

bool StillNamesFile(const std::string& path, int fd) {
  UniqueFd now = OpenPrivateFile(path);
  struct stat a, b;
  return now.valid() && ::fstat(fd, &a) == 0 && ::fstat(now.get(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && IsPrivate(st);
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
