#pragma once
// What every benchmark shares: the quick run. scripts/test runs each benchmark once with
// VANTIKO_BENCH_QUICK=1, with tiny counts and sizes, so that none can stop building or working
// unnoticed; the figures of such a run mean nothing.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace bench {

inline bool QuickRun() {
  const char* value = std::getenv("VANTIKO_BENCH_QUICK");
  return value != nullptr && std::string_view(value) == "1";
}

// The full figure, or the tiny one in a quick run.
template <typename T>
T Sized(T full, T quick) {
  return QuickRun() ? quick : full;
}

// The floor under any frame's painting, the peer of the painting benchmarks: clearing a frame of that
// size and copying it once, as the least memory traffic a frame costs. Best of `runs`, in milliseconds.
inline double FrameFloorMs(int width, int height, int runs) {
  std::vector<std::uint32_t> frame(static_cast<size_t>(width) * height), copy(frame.size());
  double best = 1e18;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::fill(frame.begin(), frame.end(), static_cast<std::uint32_t>(i));
    std::memcpy(copy.data(), frame.data(), frame.size() * sizeof(std::uint32_t));
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (copy[static_cast<size_t>(i) % copy.size()] != static_cast<std::uint32_t>(i)) std::abort();  // kept, not elided
  }
  return best;
}

}  // namespace bench
