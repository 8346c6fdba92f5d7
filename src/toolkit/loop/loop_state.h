#pragma once
// Private state of the message loop: the process-wide window table and each thread's queue.
//
// One mutex guards the table and every thread's queues and timers, so that destroying a window can
// drop its messages and release its senders in one step. Handlers always run with the mutex released.
// A thread's loop sleeps in poll(); producers write its eventfd only when it is actually asleep.

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/unique_fd.h"
#include "toolkit/loop/message_loop.h"

namespace toolkit::detail {

using Clock = std::chrono::steady_clock;

struct ThreadLoop;

// A SendMessage from another thread, waiting in the owner's queue.
struct SentCall {
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
  std::shared_ptr<ThreadLoop> sender;
  LRESULT result = 0;
  bool done = false;
};

struct PostedMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wparam;
  LPARAM lparam;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  Clock::duration elapse;
  Clock::time_point due;
  std::uint64_t order;  // ties between timers due at the same moment go by the order they were set
};

struct FdWatch {
  int id;
  int fd;
  short events;
  FdCallback callback;
};

struct ThreadLoop {
  ThreadLoop();
  ThreadLoop(const ThreadLoop&) = delete;
  ThreadLoop& operator=(const ThreadLoop&) = delete;

  platform::UniqueFd wake_fd;
  // Guarded by State::mutex.
  bool sleeping = false;
  bool ended = false;
  bool quit_pending = false;
  int quit_code = 0;
  std::deque<std::shared_ptr<SentCall>> sent;
  std::deque<PostedMessage> posted;
  std::vector<Timer> timers;
  // Touched only by the owning thread.
  std::vector<std::shared_ptr<FdWatch>> watches;
  int next_watch_id = 1;
};

struct WindowEntry {
  IMessageHandler* handler;
  std::shared_ptr<ThreadLoop> owner;
};

struct State {
  std::mutex mutex;
  std::unordered_map<HWND, WindowEntry> windows;
  HWND next_handle = 1;
  std::uint64_t next_timer_order = 0;
};

State& GlobalState();
// The calling thread's loop, made on first use and torn down when the thread ends.
const std::shared_ptr<ThreadLoop>& CurrentLoop();

// Wakes a sleeping loop. Requires State::mutex.
void Wake(ThreadLoop& loop);
// Hands a sent call its result and wakes its sender. Requires State::mutex.
void Complete(SentCall& call, LRESULT result);

}  // namespace toolkit::detail
