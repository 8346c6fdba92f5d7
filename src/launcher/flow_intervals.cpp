#include <charconv>
#include <cstdlib>
#include <string_view>

#include "launcher/launcher_messages.h"

namespace launcher {

FlowIntervals CurrentFlowIntervals() {
  FlowIntervals intervals;
  const char* value = std::getenv("VANTIKO_RETRY_CHECK_MS");
  if (value == nullptr) return intervals;
  std::string_view text(value);
  long ms = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || end != text.data() + text.size() || ms <= 0 || ms > 60000) return intervals;
  intervals.retry_check = std::chrono::milliseconds(ms);
  intervals.close_wait = std::chrono::milliseconds(2 * ms);
  return intervals;
}

}  // namespace launcher
