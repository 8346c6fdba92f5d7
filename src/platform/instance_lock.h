#pragma once
// The single-instance lock.
//
// With a runtime folder: flock(LOCK_EX | LOCK_NB) on "<runtime folder>/<name>.lock". The first instance
// keeps the descriptor for its lifetime; the kernel drops the lock when the process ends, so a killed
// launcher never leaves a stale lock behind.
//
// Without a usable runtime folder (every candidate squatted or unwritable): a listening Unix socket in
// the abstract namespace named "<name>-<uid>", which likewise vanishes with its process and needs no
// folder at all. Another account can take that name first, so a name that is taken counts only when
// its listener is one of the user's own processes (SO_PEERCRED): a stranger holding it can neither
// stop the launcher nor pass for a running one.

#include <optional>
#include <string>

namespace platform {

enum class InstanceLockResult {
  kFirstInstance,   // the lock is ours (also when no lock could be made at all: we run)
  kAlreadyRunning,  // another process of this user holds it
};

// Takes the lock named `name` in RuntimeDir(). The lock is kept until the process ends.
InstanceLockResult AcquireInstanceLock(const std::string& name);

// The same with the runtime folder given; nothing: no usable runtime folder.
InstanceLockResult AcquireInstanceLock(const std::string& name, const std::optional<std::string>& runtime_dir);

}  // namespace platform
