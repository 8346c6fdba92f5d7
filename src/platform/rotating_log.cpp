#include "platform/rotating_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/write_all.h"

namespace platform {

RotatingLog::RotatingLog(std::string path, uint64_t size_limit) : path_(std::move(path)), size_limit_(size_limit) {}

bool RotatingLog::OpenCurrent() {
  struct stat st;
  if (fd_.valid() && ::stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) return true;
  fd_.reset();
  UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd.valid()) return false;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0))
    return false;
  fd_ = std::move(fd);
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return true;
}

void RotatingLog::RotateWhenFull() {
  struct stat st;
  if (::fstat(fd_.get(), &st) != 0 || static_cast<uint64_t>(st.st_size) < size_limit_) return;
  if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) return;  // another process is rotating this very file
  // Holding the lock, the file is ours to rename only if the path still names it: otherwise another
  // process has rotated it already.
  if (::stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
    ::rename(path_.c_str(), (path_ + ".1").c_str());
  ::flock(fd_.get(), LOCK_UN);
  fd_.reset();
}

bool RotatingLog::Append(std::string_view record) {
  if (!OpenCurrent()) return false;
  const bool written = WriteAll(fd_.get(), record);
  RotateWhenFull();
  return written;
}

}  // namespace platform
