#include "platform/random_source.h"

#include <sys/random.h>

#include <chrono>

#include "platform/eintr.h"

namespace platform {

uint64_t SystemRandom::Next() {
  uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = RetryOnEintr([&] { return ::getrandom(bytes + got, sizeof value - got, 0); });
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0) {
      // Only a kernel without getrandom (before 3.17) gets here: the clock then stands in, which still
      // spreads machines apart.
      return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
    }
  }
  return value;
}

double NextUnit(IRandomSource& source) { return static_cast<double>(source.Next() >> 11) * 0x1.0p-53; }

}  // namespace platform
