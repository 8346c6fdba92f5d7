#pragma once
// A manual-reset event: once set it stays set, releasing every waiter, until it is reset.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class ManualResetEvent {
 public:
  explicit ManualResetEvent(bool initially_set);
  void Set();
  void Reset();
  bool IsSet() const;
  // Waits until the event is set or the time-out passes; true when it was set.
  bool Wait(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool set_;
};

}  // namespace platform
