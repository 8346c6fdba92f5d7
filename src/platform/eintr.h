#pragma once
// Retrying system calls that a signal interrupted before they did anything.

#include <cerrno>

namespace platform {

// Calls call() again for as long as it fails with EINTR; returns its last result. For calls that
// report failure as -1 with errno set (open, read, write, flock, waitid, connect, ...). Calls with a
// time-out recompute it themselves and do not use this.
template <typename Call>
auto RetryOnEintr(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

}  // namespace platform
