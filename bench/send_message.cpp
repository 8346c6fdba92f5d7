// Cross-thread SendMessage round trip (a worker sends to a window of the main thread, which runs
// RunMessageLoop) against a bare mutex + condition-variable ping-pong between two threads.
// Goal: the SendMessage round trip at most 2 times as slow as the ping-pong.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "toolkit/loop/message_loop.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr UINT WM_BENCH = toolkit::WM_USER + 1;
constexpr UINT WM_BENCH_DONE = toolkit::WM_USER + 2;

class EchoWindow final : public toolkit::IMessageHandler {
 public:
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM) override {
    if (msg == WM_BENCH_DONE) toolkit::PostQuitMessage(0);
    return static_cast<LRESULT>(wparam) + 1;
  }
};

double SendMessageRoundTripNs(int rounds) {
  EchoWindow window;
  const HWND hwnd = toolkit::RegisterWindow(&window);
  double ns = 0;
  std::thread worker([&] {
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
      if (toolkit::SendMessage(hwnd, WM_BENCH, i, 0) != i + 1) std::abort();
    }
    ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / rounds;
    toolkit::PostMessage(hwnd, WM_BENCH_DONE, 0, 0);
  });
  toolkit::RunMessageLoop();
  worker.join();
  toolkit::UnregisterWindow(hwnd);
  return ns;
}

double ConditionVariablePingPongNs(int rounds) {
  std::mutex mutex;
  std::condition_variable cv;
  int turn = 0;  // even: the worker's request is pending an answer when odd
  std::thread answerer([&] {
    std::unique_lock lock(mutex);
    for (int i = 0; i < rounds; ++i) {
      cv.wait(lock, [&] { return turn % 2 == 1; });
      ++turn;
      cv.notify_one();
    }
  });
  const auto start = Clock::now();
  {
    std::unique_lock lock(mutex);
    for (int i = 0; i < rounds; ++i) {
      ++turn;
      cv.notify_one();
      cv.wait(lock, [&] { return turn % 2 == 0; });
    }
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / rounds;
  answerer.join();
  return ns;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : bench::Sized(200000, 100);
  if (rounds <= 0) return 2;
  // Warm up both, then measure them alternately so that both see the same machine.
  SendMessageRoundTripNs(rounds / 10);
  ConditionVariablePingPongNs(rounds / 10);
  double send_ns = 0, cv_ns = 0;
  for (int run = 0; run < 3; ++run) {
    send_ns += SendMessageRoundTripNs(rounds) / 3;
    cv_ns += ConditionVariablePingPongNs(rounds) / 3;
  }
  std::printf("SendMessage cross-thread round trip: %.0f ns\n", send_ns);
  std::printf("mutex + condition variable ping-pong: %.0f ns\n", cv_ns);
  std::printf("ratio: %.2f (goal: at most 2.00)\n", send_ns / cv_ns);
  return 0;
}
