#pragma once
// An alternate signal stack for one thread. The crash handler runs on it, so that a thread whose own
// stack overflowed can still be dumped.

#include <signal.h>

#include <cstddef>

namespace platform {

class CrashStackGuard {
 public:
  // Maps a stack (with a guard page below it) and makes it the calling thread's alternate signal
  // stack. When the mapping fails the thread keeps its previous one.
  CrashStackGuard();
  // Gives the thread back its previous alternate stack, then unmaps this one. Must run on the thread
  // that made the guard, which is why the guard can be neither copied nor moved.
  ~CrashStackGuard();
  CrashStackGuard(const CrashStackGuard&) = delete;
  CrashStackGuard& operator=(const CrashStackGuard&) = delete;

  bool active() const { return mapping_ != nullptr; }

 private:
  void* mapping_ = nullptr;
  size_t mapping_size_ = 0;
  void* stack_ = nullptr;  // the usable part, above the guard page
  stack_t previous_{};
};

}  // namespace platform
