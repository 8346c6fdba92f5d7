// Work off the window thread: the result reaches the window on its own thread, and a window that is
// gone before the job ends is never touched; the worker drops the result and ends.

#include "launcher/window_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/event.h"
#include "support/test_support.h"
#include "toolkit/loop/message_loop.h"

namespace {

constexpr UINT kDone = toolkit::WM_USER + 1;
constexpr auto kGuard = std::chrono::seconds(20);

// Its destructor tells when the worker let go of the result.
struct Result {
  int value = 0;
  std::shared_ptr<platform::ManualResetEvent> released;
  Result(int v, std::shared_ptr<platform::ManualResetEvent> r) : value(v), released(std::move(r)) {}
  Result(const Result&) = delete;
  ~Result() { released->Set(); }
};

class ResultWindow : public toolkit::IMessageHandler {
 public:
  ResultWindow() : hwnd_(toolkit::RegisterWindow(this)) {}
  ~ResultWindow() {
    if (hwnd_ != 0) toolkit::UnregisterWindow(hwnd_);
  }
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM) override {
    if (msg != kDone) return 0;
    if (launcher::JobFailed(wparam)) {
      failed_ = true;
      return 0;
    }
    received_ = launcher::JobResult<Result>(wparam).value;
    on_window_thread_ = toolkit::IsWindowThread(hwnd_);
    return 0;
  }
  void Close() {
    toolkit::UnregisterWindow(hwnd_);
    closed_ = hwnd_;
    hwnd_ = 0;
  }
  HWND hwnd() const { return hwnd_ != 0 ? hwnd_ : closed_; }
  int received_ = 0;
  bool failed_ = false;
  bool on_window_thread_ = false;

 private:
  HWND hwnd_;
  HWND closed_ = 0;
};

TEST(WindowJobTest, ResultIsHandledOnTheWindowThreadWhileTheJobRanElsewhere) {
  ResultWindow window;
  auto released = std::make_shared<platform::ManualResetEvent>(false);
  std::atomic<bool> job_on_other_thread{false};
  const std::thread::id window_thread = std::this_thread::get_id();
  launcher::RunForWindow(window.hwnd(), kDone, [&, released] {
    job_on_other_thread = std::this_thread::get_id() != window_thread;
    return Result(42, released);
  });
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  toolkit::RunNestedLoop([&] { return window.received_ != 0 || std::chrono::steady_clock::now() >= deadline; });
  EXPECT_EQ(window.received_, 42);
  EXPECT_TRUE(window.on_window_thread_);
  EXPECT_TRUE(job_on_other_thread);
  EXPECT_TRUE(released->Wait(kGuard));
}

TEST(WindowJobTest, WindowGoneBeforeTheJobEndsIsNeverReachedAndTheWorkerEnds) {
  ResultWindow window;
  auto proceed = std::make_shared<platform::ManualResetEvent>(false);
  auto released = std::make_shared<platform::ManualResetEvent>(false);
  launcher::RunForWindow(window.hwnd(), kDone, [proceed, released] {
    proceed->Wait(kGuard);
    return Result(7, released);
  });
  window.Close();
  proceed->Set();
  // The worker got past its send and dropped the result, without anything dispatched here.
  EXPECT_TRUE(released->Wait(kGuard));
  EXPECT_EQ(window.received_, 0);
}

// A job that throws still reaches the window, as a result that failed, so that the window never waits
// for a result that will not come.
TEST(WindowJobTest, AJobThatThrowsReachesTheWindowAsAFailedResult) {
  ResultWindow window;
  launcher::RunForWindow(window.hwnd(), kDone, []() -> int { throw std::runtime_error("the disk went away"); });
  toolkit::SetTimer(window.hwnd(), 77, 20);  // wakes the loop to look at the deadline
  const auto deadline = std::chrono::steady_clock::now() + kGuard;
  toolkit::RunNestedLoop([&] { return window.failed_ || std::chrono::steady_clock::now() >= deadline; });
  EXPECT_TRUE(window.failed_);
  EXPECT_EQ(window.received_, 0);
}

}  // namespace
