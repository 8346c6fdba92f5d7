#include "platform/rotating_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/write_all.h"

namespace platform {

RotatingLog::RotatingLog(std::string path, uint64_t size_limit) : path_(std::move(path)), size_limit_(size_limit) {}

RotatingLog::~RotatingLog() { Close(); }

void RotatingLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RotatingLog::OpenCurrent() {
  struct stat st;
  if (fd_ >= 0 && ::stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) return true;
  Close();
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return true;
}

void RotatingLog::RotateWhenFull() {
  struct stat st;
  if (::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) < size_limit_) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return;  // another process is rotating this very file
  // Holding the lock, the file is ours to rename only if the path still names it: otherwise another
  // process has rotated it already.
  if (::stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
    ::rename(path_.c_str(), (path_ + ".1").c_str());
  ::flock(fd_, LOCK_UN);
  Close();
}

bool RotatingLog::Append(std::string_view record) {
  if (!OpenCurrent()) return false;
  const bool written = WriteAll(fd_, record);
  RotateWhenFull();
  return written;
}

}  // namespace platform
