#include "net/retry_policy.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/random_source.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;

// 2026-12-17 12:00:00 UTC.
const auto kNow = std::chrono::system_clock::time_point(
    std::chrono::sys_days(std::chrono::year(2026) / std::chrono::December / 17) + 12h);

TEST(RetryAfter, SecondsAndDatesWithinADay) {
  struct Case {
    const char* value;
    std::optional<seconds> wait;
  };
  const Case cases[] = {
      {"0", 0s},
      {"2", 2s},
      {" 120 ", 120s},
      {"86400", 86400s},
      {"86401", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"Thu, 17 Dec 2026 12:00:30 GMT", 30s},
      {"Fri, 18 Dec 2026 12:00:00 GMT", 86400s},
      {"Fri, 18 Dec 2026 12:00:01 GMT", std::nullopt},
      {"Wed, 16 Dec 2026 08:00:00 GMT", 0s},  // past: no wait of its own
      {"Sun, 06 Nov 1994 08:49:37 GMT", 0s},
      {"Thu, 17 Dec 2026 12:00:30 UTC", std::nullopt},
      {"Thursday, 17-Dec-26 12:00:30 GMT", std::nullopt},
      {"Thu, 31 Feb 2026 12:00:30 GMT", std::nullopt},
      {"Thu, 17 Dec 2026 25:00:30 GMT", std::nullopt},
      {"-5", std::nullopt},
      {"2.5", std::nullopt},
      {"1e3", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(net::ParseRetryAfter(c.value, kNow), c.wait) << c.value;
}

TEST(RetryAfter, HonouredOnlyOverHttpsOrFromThisMachine) {
  struct Case {
    const char* url;
    bool honoured;
  };
  const Case cases[] = {
      {"https://updates.example.com/softwareVersion/latest", true},
      {"HTTPS://10.1.2.3:8443/p", true},
      {"http://127.0.0.1:8080/packages/x", true},
      {"http://127.1.2.3/x", true},
      {"http://localhost/x", true},
      {"http://LOCALHOST:99", true},
      {"http://[::1]:8080/x", true},
      {"http://user@127.0.0.1/x", true},
      {"http://updates.example.com/x", false},
      {"http://10.0.0.1/x", false},
      {"http://127.0.0.1.example.com/x", false},
      {"http://localhost.example.com/x", false},
      {"http://128.0.0.1/x", false},
      {"http://127.0.0.256/x", false},
      {"http://127.0.0.1@evil.example/x", false},
      {"http://[::2]/x", false},
      {"ftp://127.0.0.1/x", false},
      {"127.0.0.1/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(net::MayHonourRetryAfter(c.url), c.honoured) << c.url;
}

TEST(RetryAfter, OnlyAnOverloadedServerIsWaitedFor) {
  const std::string local = "http://127.0.0.1/x";
  EXPECT_EQ(net::ServerAskedWait(503, "2", local, kNow), 2s);
  EXPECT_EQ(net::ServerAskedWait(429, "2", local, kNow), 2s);
  EXPECT_EQ(net::ServerAskedWait(500, "2", local, kNow), std::nullopt);
  EXPECT_EQ(net::ServerAskedWait(200, "2", local, kNow), std::nullopt);
  EXPECT_EQ(net::ServerAskedWait(503, "", local, kNow), std::nullopt);
  EXPECT_EQ(net::ServerAskedWait(503, "2", "http://updates.example.com/x", kNow), std::nullopt);
}

TEST(Jitter, EachPauseStaysWithinItsFactorsAndSpreads) {
  EXPECT_EQ(net::Jittered(1000ms, net::kRetryJitter, 0.0), 500ms);
  EXPECT_EQ(net::Jittered(1000ms, net::kRetryJitter, 0.5), 1000ms);
  EXPECT_EQ(net::Jittered(4000ms, net::kRetryJitter, 0.999999), 6000ms);
  EXPECT_EQ(net::Jittered(60000ms, net::kRecheckJitter, 0.0), 48000ms);
  EXPECT_EQ(net::Jittered(60000ms, net::kRecheckJitter, 0.25), 54000ms);

  platform::SeededRandom random(29);
  milliseconds lowest = 1h, highest = 0ms;
  for (int i = 0; i < 10000; ++i) {
    const milliseconds pause = net::Jittered(2000ms, net::kRetryJitter, platform::NextUnit(random));
    lowest = std::min(lowest, pause);
    highest = std::max(highest, pause);
  }
  EXPECT_GE(lowest, 1000ms);
  EXPECT_LE(highest, 3000ms);
  EXPECT_LT(lowest, 1010ms) << "the whole range is used";
  EXPECT_GT(highest, 2990ms);
}

}  // namespace
