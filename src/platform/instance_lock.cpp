#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/eintr.h"
#include "platform/runtime_dir.h"
#include "platform/unique_fd.h"

namespace platform {

InstanceLockResult AcquireInstanceLock(const std::string& name) {
  std::optional<std::string> dir = RuntimeDir();
  // Without a lock file we cannot tell whether another instance runs; running is the useful answer.
  if (!dir) return InstanceLockResult::kFirstInstance;
  const std::string path = *dir + "/" + name + ".lock";
  UniqueFd fd(
      RetryOnEintr([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600); }));
  if (!fd.valid()) return InstanceLockResult::kFirstInstance;
  if (RetryOnEintr([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
    return errno == EWOULDBLOCK ? InstanceLockResult::kAlreadyRunning : InstanceLockResult::kFirstInstance;
  }
  // The descriptor stays open, deliberately, for the rest of the process: it is the lock.
  fd.release();
  return InstanceLockResult::kFirstInstance;
}

}  // namespace platform
