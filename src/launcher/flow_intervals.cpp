/*
 * Works out when the background re-check is due, and gives up on one that the closing wait would
 * not outlast.
 */
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "launcher/flow_intervals.h"
#include "net/retry_policy.h"

namespace launcher {

std::optional<std::chrono::milliseconds> RecheckDelay(const FlowIntervals& intervals, double unit,
                                                      std::optional<std::chrono::seconds> asked_wait) {
  const std::chrono::milliseconds delay = std::max<std::chrono::milliseconds>(
      net::Jittered(intervals.retry_check, net::kRecheckJitter, unit), asked_wait.value_or(std::chrono::seconds(0)));
  // The end itself is too late: with the default intervals, a requested pause of 120 s gives
  // nothing.
  if (delay >= intervals.close_wait) return std::nullopt;
  return delay;
}

FlowIntervals CurrentFlowIntervals() {
  FlowIntervals intervals;
  const char* value = std::getenv("VANTIKO_RETRY_CHECK_MS");
  if (value == nullptr) return intervals;
  std::string_view text(value);
  long ms = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // Text left after the number, as in "500ms", keeps the defaults; 5000 gives a 5 s delay and a 10
  // s closing wait.
  if (error != std::errc() || end != text.data() + text.size() || ms <= 0 || ms > 60000) return intervals;
  intervals.retry_check = std::chrono::milliseconds(ms);
  intervals.close_wait = std::chrono::milliseconds(2 * ms);
  return intervals;
}

}  // namespace launcher
