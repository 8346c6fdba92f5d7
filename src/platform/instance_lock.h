#pragma once
// The single-instance lock: flock(LOCK_EX | LOCK_NB) on "<runtime folder>/<name>.lock". The first
// instance keeps the descriptor for its lifetime; the kernel drops the lock when the process ends, so
// a killed launcher never leaves a stale lock behind.

#include <string>

namespace platform {

enum class InstanceLockResult {
  kFirstInstance,   // the lock is ours (also when no lock could be made at all: we run)
  kAlreadyRunning,  // another process holds it
};

// Takes the lock named `name`. The descriptor is kept open until the process ends.
InstanceLockResult AcquireInstanceLock(const std::string& name);

}  // namespace platform
