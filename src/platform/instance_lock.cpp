#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/runtime_dir.h"

namespace platform {

InstanceLockResult AcquireInstanceLock(const std::string& name) {
  std::optional<std::string> dir = RuntimeDir();
  // Without a lock file we cannot tell whether another instance runs; running is the useful answer.
  if (!dir) return InstanceLockResult::kFirstInstance;
  const std::string path = *dir + "/" + name + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return InstanceLockResult::kFirstInstance;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return InstanceLockResult::kAlreadyRunning;
  }
  if (rc != 0) ::close(fd);
  // On success the descriptor stays open, deliberately, for the rest of the process: it is the lock.
  return InstanceLockResult::kFirstInstance;
}

}  // namespace platform
