/*
 * Checks that a manual-reset event, once set, satisfies every wait until it is reset, and that the
 * constructor argument gives its starting state.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using std::chrono::milliseconds;

namespace {

TEST(ManualResetEvent, StaysSetAndReleasesEveryWaiterUntilReset) {
  platform::ManualResetEvent event(false);
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(milliseconds(20)));
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    // A waiter that starts only after Set still returns at once, because the event stays set.
    waiters.emplace_back([&] { released += event.Wait(milliseconds(60000)) ? 1 : 0; });
  }
  event.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 3);
  EXPECT_TRUE(event.Wait(milliseconds(0)));  // still set
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(milliseconds(0)));
}

TEST(ManualResetEvent, InitiallySet) {
  platform::ManualResetEvent event(true);
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.Wait(milliseconds(0)));
}

}  // namespace
