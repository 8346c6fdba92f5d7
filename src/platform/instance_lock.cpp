#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/eintr.h"
#include "platform/runtime_dir.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

InstanceLockResult LockFile(const std::string& path) {
  UniqueFd fd(
      RetryOnEintr([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600); }));
  // Without a lock file we cannot tell whether another instance runs; running is the useful answer.
  if (!fd.valid()) return InstanceLockResult::kFirstInstance;
  if (RetryOnEintr([&] { return ::flock(fd.get(), LOCK_EX | LOCK_NB); }) != 0) {
    return errno == EWOULDBLOCK ? InstanceLockResult::kAlreadyRunning : InstanceLockResult::kFirstInstance;
  }
  // The descriptor stays open, deliberately, for the rest of the process: it is the lock.
  fd.release();
  return InstanceLockResult::kFirstInstance;
}

// The abstract address "\0<name>-<uid>"; false when the name is too long for one.
bool AbstractAddress(const std::string& name, sockaddr_un* address, socklen_t* length) {
  const std::string text = name + "-" + std::to_string(::geteuid());
  if (text.size() + 1 > sizeof(address->sun_path)) return false;
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path + 1, text.data(), text.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
  return true;
}

// Whether the listener at the address is a process of this user. A listener that cannot be asked (its
// queue full, gone meanwhile) cannot be told apart from a stranger's: the launcher then runs.
bool ListenerIsOurs(const sockaddr_un& address, socklen_t length) {
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe.valid() ||
      RetryOnEintr([&] { return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length); }) != 0)
    return false;
  ucred peer{};
  socklen_t peer_length = sizeof(peer);
  return ::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peer_length) == 0 && peer.uid == ::geteuid();
}

InstanceLockResult LockAbstractName(const std::string& name) {
  sockaddr_un address;
  socklen_t length;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid() || !AbstractAddress(name, &address, &length)) return InstanceLockResult::kFirstInstance;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    // Listening, never accepting: later starts only connect to learn who holds the name. The queue is
    // as long as the system allows, so that it fills only after thousands of starts.
    if (::listen(fd.get(), SOMAXCONN) != 0) return InstanceLockResult::kFirstInstance;
    fd.release();  // the lock, for the rest of the process
    return InstanceLockResult::kFirstInstance;
  }
  if (errno != EADDRINUSE) return InstanceLockResult::kFirstInstance;
  return ListenerIsOurs(address, length) ? InstanceLockResult::kAlreadyRunning : InstanceLockResult::kFirstInstance;
}

}  // namespace

InstanceLockResult AcquireInstanceLock(const std::string& name) { return AcquireInstanceLock(name, RuntimeDir()); }

InstanceLockResult AcquireInstanceLock(const std::string& name, const std::optional<std::string>& runtime_dir) {
  return runtime_dir ? LockFile(*runtime_dir + "/" + name + ".lock") : LockAbstractName(name);
}

}  // namespace platform
