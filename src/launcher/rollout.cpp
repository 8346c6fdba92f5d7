#include "launcher/rollout.h"

#include <charconv>
#include <cstdint>

namespace launcher {

int RolloutBucket(std::string_view installation_id) {
  constexpr size_t kDigits = 16;
  uint64_t value = 0;
  if (installation_id.size() < kDigits) return 0;
  const char* begin = installation_id.data();
  const auto [end, error] = std::from_chars(begin, begin + kDigits, value, 16);
  if (error != std::errc() || end != begin + kDigits) return 0;
  // 2^64 is no multiple of 100: the low buckets are more likely by less than one in 10^17.
  return static_cast<int>(value % 100);
}

bool IsOfferedByRollout(int percent, bool forced, int bucket) { return forced || bucket < percent; }

}  // namespace launcher
