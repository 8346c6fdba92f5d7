// The pure decisions of the polite update flow: which machines a staged rollout reaches, and when the
// background re-check runs.

#include "launcher/rollout.h"

#include <gtest/gtest.h>

#include "launcher/flow_intervals.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The digits are read as hexadecimal: 2a is 42, 63 is 99, and 64 is 100, which wraps round to
// bucket 0.
TEST(Rollout, TheBucketIsTheIdsFirstSixteenDigitsModuloAHundred) {
  EXPECT_EQ(launcher::RolloutBucket("000000000000002a0123456789abcdef"), 42);
  EXPECT_EQ(launcher::RolloutBucket("00000000000000630123456789abcdef"), 99);
  EXPECT_EQ(launcher::RolloutBucket("00000000000000640123456789abcdef"), 0);
  // The largest 64-bit value needs an unsigned read; its remainder is 15.
  EXPECT_EQ(launcher::RolloutBucket("ffffffffffffffff0000000000000000"), 18446744073709551615ull % 100);
  // An id that is too short, or has a non-hexadecimal character among its first sixteen, falls
  // into bucket 0 instead of raising an error.
  EXPECT_EQ(launcher::RolloutBucket("short"), 0);
  EXPECT_EQ(launcher::RolloutBucket("000000000000002x0123456789abcdef"), 0);
}

TEST(Rollout, ANotForcedReleaseReachesTheBucketsBelowItsPercentage) {
  struct Case {
    int percent;
    bool forced;
    int bucket;
    bool offered;
  };
  // The bucket must be strictly below the percentage, so 42 reaches bucket 41 but not 42, while
  // forced reaches bucket 99 even at 0.
  const Case cases[] = {
      {0, false, 0, false},  {1, false, 0, true},    {100, false, 99, true}, {99, false, 99, false},
      {42, false, 41, true}, {42, false, 42, false}, {0, true, 99, true},    {0, true, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(launcher::IsOfferedByRollout(c.percent, c.forced, c.bucket), c.offered)
        << c.percent << "% forced " << c.forced << " bucket " << c.bucket;
}

TEST(Recheck, JitteredAndPutBackByTheServerWithinTheClosingWait) {
  const launcher::FlowIntervals intervals;  // 60 s, closing after 120 s
  struct Case {
    const char* name;
    double unit;
    std::optional<std::chrono::seconds> asked;
    std::optional<milliseconds> delay;
  };
  // The unit spreads the delay from 80% to 120% of 60 s. A longer pause asked by the server
  // replaces it, a shorter one is ignored, and one that fills the 120 s closing wait leaves no
  // re-check.
  const Case cases[] = {
      {"earliest", 0.0, std::nullopt, 48000ms},
      {"middle", 0.5, std::nullopt, 60000ms},
      {"latest", 0.999999, std::nullopt, 72000ms},
      {"asked for less", 0.5, 30s, 60000ms},
      {"asked for 0", 0.0, 0s, 48000ms},
      {"asked for more", 0.5, 100s, 100000ms},
      {"asked for the whole closing wait", 0.5, 120s, std::nullopt},
      {"asked for a day", 0.5, 86400s, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(launcher::RecheckDelay(intervals, c.unit, c.asked), c.delay) << c.name;
}

}  // namespace
