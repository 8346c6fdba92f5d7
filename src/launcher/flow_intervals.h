#pragma once
// The waits of the hidden launcher: when the background re-check runs, and how long the window stays
// for it before it closes.

#include <chrono>
#include <optional>

namespace launcher {

// How long the hidden launcher waits before the background re-check, and how long the closing wait
// lasts for that re-check at most.
struct FlowIntervals {
  std::chrono::milliseconds retry_check{60000};
  std::chrono::milliseconds close_wait{120000};
};

// When the background re-check runs, counted from the start-up check: the re-check delay times the
// factor that unit (in [0, 1)) picks from net::kRecheckJitter, or the pause the server asked for
// (Retry-After) when that is later. Nothing when that falls outside the closing wait: the launcher is
// gone by then, so the re-check is skipped.
std::optional<std::chrono::milliseconds> RecheckDelay(const FlowIntervals& intervals, double unit,
                                                      std::optional<std::chrono::seconds> asked_wait);

// The intervals of this run. VANTIKO_RETRY_CHECK_MS, when set to a number, replaces the re-check delay
// (and shortens the closing wait to twice that), so that tests of the re-check need not wait a minute.
FlowIntervals CurrentFlowIntervals();

}  // namespace launcher
