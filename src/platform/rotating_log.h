#pragma once
// An append-only log file that is shared by every thread and every process of the program, and kept to
// about twice its size limit: once the file reaches the limit it is renamed to "<path>.1" (replacing
// the previous one) and a new file is begun.
//
// Sharing without losing lines:
// - Each record is appended with one write on an O_APPEND descriptor, so records of different threads
//   and processes never interleave. The object itself is not thread-safe: its owner serialises the
//   calls.
// - Before each record the path is compared with the open descriptor (device and inode): after another
//   process has rotated, the next record goes to the new file. Records written in between land in
//   "<path>.1", which is where the records around them are too.
// - Rotation takes flock(LOCK_EX | LOCK_NB) on the full file and, holding it, checks that the path
//   still names that file before renaming it. So exactly one process renames a given file, and a file
//   that another process has just begun can never be renamed over the full one (which would lose it).
//   A process that finds the lock taken leaves the rotation to its holder and never waits.
//
// The file is created 0600 and only opened when it is a regular file of this user (O_NOFOLLOW, checked
// on the descriptor); a file with wider permissions is narrowed to 0600.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace platform {

class RotatingLog {
 public:
  RotatingLog(std::string path, uint64_t size_limit);
  RotatingLog(const RotatingLog&) = delete;
  RotatingLog& operator=(const RotatingLog&) = delete;

  // Appends the record (which should end in "\n"). False when it could not be written (no usable file,
  // a full disk); the next record tries again.
  bool Append(std::string_view record);

  const std::string& path() const { return path_; }

 private:
  bool OpenCurrent();  // (re)opens path_ when it no longer names the open file
  void RotateWhenFull();

  const std::string path_;
  const uint64_t size_limit_;
  UniqueFd fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace platform
