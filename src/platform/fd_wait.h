#pragma once
// Waiting on one descriptor with a time-out, across interruptions by signals.

#include <chrono>

namespace platform {

// True when `fd` became readable within the time-out (a negative time-out counts as zero).
bool WaitReadable(int fd, std::chrono::milliseconds timeout);

}  // namespace platform
