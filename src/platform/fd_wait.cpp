/*
 * Polls one descriptor against a fixed steady-clock deadline, so interrupting signals do not
 * restart the time-out.
 */
#include "platform/fd_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform {

bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
  for (;;) {
    // Rounded up: 0.4 ms left polls for 1 ms, where 0 would spin until the deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd pfd{fd, POLLIN, 0};
    int n = ::poll(&pfd, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    // A hang-up counts as readable; POLLERR or POLLNVAL alone gives false.
    if (n > 0) return (pfd.revents & (POLLIN | POLLHUP)) != 0;
    if (n == 0 && left <= 0) return false;
    if (n < 0 && errno != EINTR) return false;
  }
}

}  // namespace platform
