/*
 * Exercises window messages between threads, timers, nested loops and watched descriptors by
 * running real loops. A window belongs to the thread that registers it: sends from elsewhere wait
 * until that thread runs the handler, while posts and timers are delivered by its loop. Tests that
 * run a loop set up their work first, and a handler, a callback or a posted WM_TEST_QUIT ends it;
 * without that quit RunMessageLoop() would not return. Worker threads are joined before their
 * results are read.
 */
#include "toolkit/loop/message_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace toolkit {
namespace {

constexpr UINT WM_TEST = WM_USER + 1;
constexpr UINT WM_TEST_QUIT = WM_USER + 2;

// Registers itself on the constructing thread and unregisters on destruction, so its scope is the
// life of the handle. WM_TEST_QUIT ends the loop with wparam as the exit code and still reaches
// fn, whose result is returned; without fn the answer is 0.
class TestWindow final : public IMessageHandler {
 public:
  using Fn = std::function<LRESULT(UINT, WPARAM, LPARAM)>;
  explicit TestWindow(Fn fn = {}) : fn_(std::move(fn)), hwnd_(RegisterWindow(this)) {}
  ~TestWindow() { UnregisterWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_TEST_QUIT) PostQuitMessage(static_cast<int>(wparam));
    return fn_ ? fn_(msg, wparam, lparam) : 0;
  }

 private:
  Fn fn_;
  HWND hwnd_;
};

// Sends a message from a new thread. The constructor returns once that call is queued at its target:
// the sender owns a window of its own, and answers a call to it only while it waits in SendMessage.
class QueuedSend {
 public:
  QueuedSend(HWND target, UINT msg, WPARAM wparam = 0) {
    std::promise<HWND> own;
    auto own_hwnd = own.get_future();
    sender_ = std::thread([own = std::move(own), this, target, msg, wparam]() mutable {
      TestWindow window([](UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
      own.set_value(window.hwnd());
      result_ = SendMessage(target, msg, wparam, 0);
    });
    const HWND sender_window = own_hwnd.get();
    // Once this probe is answered, the sender must be waiting in its own SendMessage. It goes out
    // from a third thread because the caller, which may own the target, would itself answer sent
    // messages while waiting here, and the message under test would be handled too early.
    std::thread([sender_window] { SendMessage(sender_window, WM_NULL, 0, 0); }).join();
  }
  // Waits for the answer, then returns it. Call it exactly once: a second join throws, and
  // destroying a std::thread that was not joined ends the program.
  LRESULT Result() {
    sender_.join();
    return result_;
  }

 private:
  std::thread sender_;
  // Differs from 0, so that the zero of a released sender is a real answer and not the starting
  // value.
  LRESULT result_ = -1;
};

TEST(MessageLoop, SendFromAnotherThreadWaitsForTheHandlerOnTheOwningThread) {
  const auto owner = std::this_thread::get_id();
  std::atomic<bool> on_owner{true};
  TestWindow window([&](UINT msg, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (std::this_thread::get_id() != owner) on_owner = false;
    return msg == WM_TEST ? static_cast<LRESULT>(wparam) * 2 + lparam : 0;
  });
  EXPECT_TRUE(IsWindowThread(window.hwnd()));
  EXPECT_EQ(SendMessage(window.hwnd(), WM_TEST, 5, 1), 11);  // direct on the owning thread

  std::vector<LRESULT> results;
  std::thread worker([&] {
    EXPECT_FALSE(IsWindowThread(window.hwnd()));
    // Each send waits for its own answer, so results[i] must be 2 * i. The quit is posted after
    // the last answer, and its 3 comes back from RunMessageLoop().
    for (WPARAM i = 0; i < 100; ++i) results.push_back(SendMessage(window.hwnd(), WM_TEST, i, 0));
    PostMessage(window.hwnd(), WM_TEST_QUIT, 3, 0);
  });
  EXPECT_EQ(RunMessageLoop(), 3);
  worker.join();
  ASSERT_EQ(results.size(), 100u);
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], static_cast<LRESULT>(i * 2));
  EXPECT_TRUE(on_owner);
}

TEST(MessageLoop, GoneWindowFailsAtOnceAndHandlesAreNotReused) {
  HWND gone;
  {
    TestWindow window;
    gone = window.hwnd();
  }
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_FALSE(PostMessage(gone, WM_TEST, 0, 0));
  EXPECT_EQ(SendMessage(gone, WM_TEST, 0, 0), 0);
  EXPECT_FALSE(SetTimer(gone, 1, 10));
  EXPECT_FALSE(KillTimer(gone, 1));
  std::thread([gone] { EXPECT_EQ(SendMessage(gone, WM_TEST, 0, 0), 0); }).join();
  EXPECT_FALSE(PostMessage(0, WM_TEST, 0, 0));

  TestWindow next;
  EXPECT_NE(next.hwnd(), gone);
  EXPECT_NE(next.hwnd(), 0u);
}

TEST(MessageLoop, DestroyingAWindowReleasesItsWaitingSenderWithZero) {
  std::atomic<int> handled{0};
  auto window = std::make_unique<TestWindow>([&](UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; });
  // Once this is constructed the message is surely queued, so reset() below destroys a window that
  // has a sender waiting.
  QueuedSend send(window->hwnd(), WM_TEST);
  window.reset();  // the owner never ran its loop
  EXPECT_EQ(send.Result(), 0);
  EXPECT_EQ(handled, 0);
}

TEST(MessageLoop, WindowsOfAnEndedThreadAreGone) {
  HWND orphan = 0;
  std::thread([&] {
    // Static, so the handler outlives the thread: what ends the window is the thread's exit, with
    // a posted message and a timer still pending.
    static struct : IMessageHandler {
      LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 1; }
    } handler;
    orphan = RegisterWindow(&handler);
    PostMessage(orphan, WM_TEST, 0, 0);
    SetTimer(orphan, 1, 10);
  }).join();
  EXPECT_FALSE(IsWindow(orphan));
  EXPECT_EQ(SendMessage(orphan, WM_TEST, 0, 0), 0);
}

TEST(MessageLoop, SendBackToAWaitingSenderDoesNotDeadlock) {
  TestWindow main_window([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
    if (msg != WM_TEST) return 0;
    // The worker is waiting for this very call; it must still answer.
    return SendMessage(static_cast<HWND>(wparam), WM_TEST, 0, 0) + 1;
  });
  LRESULT result = 0;
  std::thread worker([&] {
    TestWindow own([](UINT, WPARAM, LPARAM) -> LRESULT { return 41; });
    // Hands over its own window in wparam for the call back; the inner answer 41 plus 1 returns as
    // 42.
    result = SendMessage(main_window.hwnd(), WM_TEST, own.hwnd(), 0);
    PostMessage(main_window.hwnd(), WM_TEST_QUIT, 0, 0);
  });
  RunMessageLoop();
  worker.join();
  EXPECT_EQ(result, 42);
}

TEST(MessageLoop, SentMessagesGoBeforePostedOnes) {
  std::vector<UINT> order;
  TestWindow window([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg != WM_TEST_QUIT) order.push_back(msg);
    return 0;
  });
  PostMessage(window.hwnd(), WM_TEST, 0, 0);
  // Queued second, but as a sent message it must be handled first. The quit is posted last, behind
  // WM_TEST, so both are logged before the loop ends.
  QueuedSend send(window.hwnd(), WM_USER + 9);
  PostMessage(window.hwnd(), WM_TEST_QUIT, 0, 0);
  RunMessageLoop();
  send.Result();
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 9, WM_TEST}));
}

TEST(MessageLoop, HandlerMayDestroyItsOwnWindowAndOthers) {
  auto other = std::make_unique<TestWindow>([](UINT msg, WPARAM, LPARAM) -> LRESULT {
    ADD_FAILURE() << "message " << msg << " reached a destroyed window";
    return 0;
  });
  std::unique_ptr<TestWindow> self;
  self = std::make_unique<TestWindow>([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg != WM_TEST) return 0;
    // self was posted to first, so other dies with a message and a timer pending, and neither may
    // be delivered.
    other.reset();
    // Destroys the running lambda together with its window, so the lines after this use no
    // capture.
    self.reset();
    PostQuitMessage(0);
    return 7;
  });
  PostMessage(self->hwnd(), WM_TEST, 0, 0);
  PostMessage(other->hwnd(), WM_TEST, 0, 0);
  SetTimer(other->hwnd(), 1, 10);
  RunMessageLoop();
  EXPECT_EQ(self, nullptr);
}

// Collects WM_TIMER ids; the loop ends when `last` ticks.
struct TimerLog {
  std::vector<UINT_PTR> ids;
  UINT_PTR last;
  std::function<void(UINT_PTR)> on_tick;
  // Declared last: its handler uses the members above, which are then built before it and
  // destroyed after it. The lambda holds this, so a TimerLog must not be copied or moved.
  TestWindow window{[this](UINT msg, WPARAM id, LPARAM) -> LRESULT {
    if (msg != WM_TIMER) return 0;
    ids.push_back(id);
    if (on_tick) on_tick(id);
    if (id == last) PostQuitMessage(0);
    return 0;
  }};
  explicit TimerLog(UINT_PTR last_id) : last(last_id) {}
};

TEST(MessageLoop, TimersTickInDeadlineOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<UINT_PTR, unsigned>> timers;  // set in this order
    std::size_t ticks;
    std::vector<UINT_PTR> expected;
  };
  const Case cases[] = {
      {"shorter period first", {{1, 60}, {2, 10}}, 1, {2}},
      {"equal periods alternate in the order set", {{7, 20}, {3, 20}}, 4, {7, 3, 7, 3}},
  };
  for (const auto& c : cases) {
    // No timer has id 0, so the loop ends through on_tick, once the wanted number of ticks is
    // logged.
    TimerLog log(0);
    log.on_tick = [&](UINT_PTR) {
      if (log.ids.size() == c.ticks) PostQuitMessage(0);
    };
    for (auto [id, ms] : c.timers) ASSERT_TRUE(SetTimer(log.window.hwnd(), id, ms));
    RunMessageLoop();
    EXPECT_EQ(log.ids, c.expected) << c.name;
  }
}

TEST(MessageLoop, ResettingATimerRestartsIt) {
  {
    TimerLog log(9);  // the restart brings id 5 before the guard 9
    SetTimer(log.window.hwnd(), 5, 10000);
    SetTimer(log.window.hwnd(), 9, 80);
    SetTimer(log.window.hwnd(), 5, 10);
    log.on_tick = [&](UINT_PTR id) {
      // Timers repeat, so without this id 5 would tick every 10 ms until the guard ends the loop.
      if (id == 5) KillTimer(log.window.hwnd(), 5);
    };
    RunMessageLoop();
    EXPECT_EQ(log.ids, (std::vector<UINT_PTR>{5, 9}));
  }
  {
    TimerLog log(9);  // the restart pushes id 5 behind the guard 9
    SetTimer(log.window.hwnd(), 5, 10);
    SetTimer(log.window.hwnd(), 9, 40);
    SetTimer(log.window.hwnd(), 5, 10000);
    RunMessageLoop();
    EXPECT_EQ(log.ids, (std::vector<UINT_PTR>{9}));
  }
}

TEST(MessageLoop, KilledTimerDoesNotFireAgain) {
  TimerLog log(2);
  SetTimer(log.window.hwnd(), 1, 10);
  log.on_tick = [&](UINT_PTR id) {
    // The third tick stops timer 1. The 60 ms of timer 2 leave room for about six more ticks, so
    // one that still came would show up between the last 1 and the 2.
    if (id == 1 && std::count(log.ids.begin(), log.ids.end(), 1) == 3) {
      EXPECT_TRUE(KillTimer(log.window.hwnd(), 1));
      SetTimer(log.window.hwnd(), 2, 60);
    }
  };
  EXPECT_FALSE(KillTimer(log.window.hwnd(), 4));
  RunMessageLoop();
  EXPECT_EQ(log.ids, (std::vector<UINT_PTR>{1, 1, 1, 2}));
}

TEST(MessageLoop, NestedLoopDispatchesUntilDoneAndPassesQuitOutward) {
  bool nested_done = false;
  std::vector<bool> nested_results;
  LRESULT worker_result = 0;
  std::thread worker;
  TestWindow window([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
    switch (msg) {
      case WM_TEST:  // a modal run: another thread's send and a posted message reach it
        worker = std::thread([&] { worker_result = SendMessage(window.hwnd(), WM_USER + 3, 0, 0); });
        // Both messages are handled inside this call: the worker's send gets 12 and posts WM_USER
        // + 4, which sets nested_done and ends the run with true. The worker's send has been
        // answered by then, so join() below does not block for good.
        nested_results.push_back(RunNestedLoop([&] { return nested_done; }));
        worker.join();
        // A second modal run ended by WM_QUIT, which must reach the outer loop.
        PostMessage(window.hwnd(), WM_USER + 5, 0, 0);
        nested_results.push_back(RunNestedLoop([] { return false; }));
        return 0;
      case WM_USER + 3: PostMessage(window.hwnd(), WM_USER + 4, 0, 0); return 12;
      case WM_USER + 4: nested_done = true; return 0;
      // wparam is 0, so the exit code is 6. The nested run returns false and passes the quit on,
      // and the outer RunMessageLoop() returns the 6.
      case WM_USER + 5: PostQuitMessage(static_cast<int>(wparam) + 6); return 0;
    }
    return 0;
  });
  PostMessage(window.hwnd(), WM_TEST, 0, 0);
  EXPECT_EQ(RunMessageLoop(), 6);
  EXPECT_EQ(nested_results, (std::vector<bool>{true, false}));
  EXPECT_EQ(worker_result, 12);
}

// Owns both ends and closes them on destruction, so it must not be copied. The constructor uses
// EXPECT because ASSERT contains a return statement that a constructor does not accept.
struct Pipe {
  int fds[2];
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
  void Put() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
  void Take() {
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
  }
};

TEST(MessageLoop, WatchedDescriptorsMayChangeFromInsideCallbacks) {
  Pipe a, b, c;
  std::vector<char> calls;
  int watch_b = -1;
  int watch_c = -1;
  int watch_a = WatchFd(a.fds[0], POLLIN, [&](short) {
    calls.push_back('a');
    a.Take();
    // The callback goes on using its captures after removing itself, so the loop has to keep the
    // callable alive until it returns.
    UnwatchFd(watch_a);  // itself
    UnwatchFd(watch_b);  // another one that is ready in the same round
    watch_c = WatchFd(c.fds[0], POLLIN, [&](short revents) {
      calls.push_back('c');
      EXPECT_TRUE(revents & POLLIN);
      UnwatchFd(watch_c);
      PostQuitMessage(0);
    });
  });
  watch_b = WatchFd(b.fds[0], POLLIN, [&](short) { calls.push_back('b'); });
  a.Put();
  b.Put();
  // c is readable before anyone watches it; the watch added inside a's callback must still notice.
  std::thread([&] { c.Put(); }).join();
  RunMessageLoop();
  EXPECT_EQ(calls, (std::vector<char>{'a', 'c'}));
  EXPECT_EQ(WatchFd(-1, POLLIN, [](short) {}), -1);
}

// An idle loop sleeps in the kernel until its next deadline, instead of waking in short slices or
// spinning: the thread's current system call is poll() with about the timer's 60 s as its time-out.
TEST(MessageLoop, IdleLoopSleepsUntilItsNextDeadline) {
  std::promise<std::pair<HWND, pid_t>> ready;
  auto started = ready.get_future();
  std::thread owner([&] {
    TestWindow window;
    SetTimer(window.hwnd(), 1, 60000);
    ready.set_value({window.hwnd(), gettid()});
    RunMessageLoop();
  });
  const auto [window, tid] = started.get();
  const std::string syscall_file = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  int timeout_ms = 0;
  const bool asleep = test_support::WaitFor([&] {
    // "<number> <argument 1> <argument 2> <argument 3> ...", or "running".
    std::istringstream fields(test_support::ReadFile(syscall_file));
    long number = -1;
    std::string fds, count, timeout;
    if (!(fields >> number >> fds >> count >> timeout) || number != SYS_poll) return false;
    timeout_ms = static_cast<int>(std::stoull(timeout, nullptr, 16));
    // Half of the 60 s allows for time already passed and still rules out short slices. A failed
    // look is repeated, as the thread may not have reached poll() yet.
    return timeout_ms > 30000;
  });
  PostMessage(window, WM_TEST_QUIT, 0, 0);
  owner.join();
  EXPECT_TRUE(asleep) << "the last poll() time-out seen: " << timeout_ms << " ms";
}

}  // namespace
}  // namespace toolkit
