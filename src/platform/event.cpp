/*
 * A flag guarded by a mutex, with a condition variable for waiters; Set leaves it true, so later
 * waits return at once until Reset.
 */
#include "platform/event.h"

namespace platform {

ManualResetEvent::ManualResetEvent(bool initially_set) : set_(initially_set) {}

void ManualResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool ManualResetEvent::Wait(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The flag is tested before blocking and after each wake-up, so spurious wake-ups do not count.
  return cv_.wait_for(lock, timeout, [this] { return set_; });
}

}  // namespace platform
