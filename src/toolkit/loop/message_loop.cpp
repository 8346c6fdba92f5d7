#include "toolkit/loop/message_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "toolkit/loop/loop_state.h"

namespace toolkit {
namespace {

using detail::Clock;
using detail::CurrentLoop;
using detail::GlobalState;
using detail::State;
using detail::ThreadLoop;
using Lock = std::unique_lock<std::mutex>;

// The shortest timer period, as with the system's own timers; a period of 0 would make the loop spin.
constexpr unsigned kMinTimerMs = 10;

// The handler of a window of the given thread, or null when the window is gone. Requires the mutex.
IMessageHandler* HandlerOf(State& state, HWND hwnd, const ThreadLoop& owner) {
  auto it = state.windows.find(hwnd);
  if (it == state.windows.end() || it->second.owner.get() != &owner) return nullptr;
  return it->second.handler;
}

// Runs the oldest call sent to this thread and hands its result back. Called and returns with the lock held.
void RunSentCall(State& state, ThreadLoop& loop, Lock& lock) {
  std::shared_ptr<detail::SentCall> call = std::move(loop.sent.front());
  loop.sent.pop_front();
  IMessageHandler* handler = HandlerOf(state, call->hwnd, loop);
  lock.unlock();
  LRESULT result = handler ? handler->HandleMessage(call->msg, call->wparam, call->lparam) : 0;
  lock.lock();
  detail::Complete(*call, result);
}

// Sleeps in poll() on the wake descriptor (and, with with_watches, the watched descriptors) for at most
// timeout_ms (-1: no limit), then runs the callbacks of the ready watched descriptors. Called and returns
// with the lock held. True when a callback ran.
bool PollOnce(ThreadLoop& loop, Lock& lock, int timeout_ms, bool with_watches) {
  loop.sleeping = timeout_ms != 0;
  lock.unlock();

  std::vector<pollfd> fds{{loop.wake_fd.get(), POLLIN, 0}};
  std::vector<int> ids;
  if (with_watches) {
    for (const auto& watch : loop.watches) {
      fds.push_back({watch->fd, watch->events, 0});
      ids.push_back(watch->id);
    }
  }
  int ready = poll(fds.data(), fds.size(), timeout_ms);
  if (ready > 0 && (fds[0].revents & POLLIN)) {
    std::uint64_t count;
    [[maybe_unused]] ssize_t n = read(loop.wake_fd.get(), &count, sizeof count);
  }

  bool ran = false;
  for (std::size_t i = 1; ready > 0 && i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // A callback may have removed this watch (or any other) meanwhile; look it up afresh.
    auto it = std::find_if(loop.watches.begin(), loop.watches.end(),
                           [&](const auto& watch) { return watch->id == ids[i - 1]; });
    if (it == loop.watches.end()) continue;
    std::shared_ptr<detail::FdWatch> watch = *it;  // keeps the callback alive if it unwatches itself
    watch->callback(fds[i].revents);
    ran = true;
  }

  lock.lock();
  loop.sleeping = false;
  return ran;
}

detail::Timer* EarliestTimer(ThreadLoop& loop) {
  auto it = std::min_element(loop.timers.begin(), loop.timers.end(), [](const auto& a, const auto& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  return it == loop.timers.end() ? nullptr : &*it;
}

int MillisecondsUntil(Clock::time_point due, Clock::time_point now) {
  // Rounded up, so that the loop never wakes just before the deadline and polls again with 0.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
  return static_cast<int>(std::clamp<decltype(ms)>(ms, 0, INT_MAX));
}

// Dispatches the next piece of work of the calling thread, sleeping until there is one: sent calls
// first, then posted messages, then WM_QUIT, then ready descriptors, then due timers. False with the
// exit code when WM_QUIT is next.
bool DispatchNext(int& exit_code) {
  State& state = GlobalState();
  ThreadLoop& loop = *CurrentLoop();
  Lock lock(state.mutex);
  bool polled_now = false;
  for (;;) {
    if (!loop.sent.empty()) {
      RunSentCall(state, loop, lock);
      return true;
    }
    if (!loop.posted.empty()) {
      detail::PostedMessage msg = loop.posted.front();
      loop.posted.pop_front();
      IMessageHandler* handler = HandlerOf(state, msg.hwnd, loop);
      lock.unlock();
      if (handler) handler->HandleMessage(msg.msg, msg.wparam, msg.lparam);
      return true;
    }
    if (loop.quit_pending) {
      loop.quit_pending = false;
      exit_code = loop.quit_code;
      return false;
    }
    const auto now = Clock::now();
    detail::Timer* timer = EarliestTimer(loop);
    if (timer && timer->due <= now) {
      // Ready descriptors (input) go before timers, so that a timer that is always due starves nothing.
      if (!polled_now) {
        polled_now = true;
        if (PollOnce(loop, lock, 0, true)) return true;
        continue;
      }
      const HWND hwnd = timer->hwnd;
      const UINT_PTR id = timer->id;
      timer->due += timer->elapse;
      if (timer->due <= now) timer->due = now + timer->elapse;  // a late loop gets one tick, not a burst
      IMessageHandler* handler = HandlerOf(state, hwnd, loop);
      lock.unlock();
      if (handler) handler->HandleMessage(WM_TIMER, id, 0);
      return true;
    }
    if (PollOnce(loop, lock, timer ? MillisecondsUntil(timer->due, now) : -1, true)) return true;
    polled_now = false;
  }
}

}  // namespace

HWND RegisterWindow(IMessageHandler* handler) {
  if (!handler) return 0;
  const auto& loop = CurrentLoop();
  State& state = GlobalState();
  std::lock_guard lock(state.mutex);
  HWND hwnd = state.next_handle++;
  state.windows.emplace(hwnd, detail::WindowEntry{handler, loop});
  return hwnd;
}

void UnregisterWindow(HWND hwnd) {
  State& state = GlobalState();
  std::lock_guard lock(state.mutex);
  auto it = state.windows.find(hwnd);
  if (it == state.windows.end()) return;
  ThreadLoop& loop = *it->second.owner;
  std::erase_if(loop.posted, [hwnd](const auto& msg) { return msg.hwnd == hwnd; });
  std::erase_if(loop.timers, [hwnd](const auto& timer) { return timer.hwnd == hwnd; });
  std::erase_if(loop.sent, [hwnd](const auto& call) {
    if (call->hwnd != hwnd) return false;
    detail::Complete(*call, 0);
    return true;
  });
  state.windows.erase(it);
}

bool IsWindow(HWND hwnd) {
  State& state = GlobalState();
  std::lock_guard lock(state.mutex);
  return state.windows.contains(hwnd);
}

bool IsWindowThread(HWND hwnd) {
  const auto& loop = CurrentLoop();
  State& state = GlobalState();
  std::lock_guard lock(state.mutex);
  return HandlerOf(state, hwnd, *loop) != nullptr;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  State& state = GlobalState();
  std::lock_guard lock(state.mutex);
  auto it = state.windows.find(hwnd);
  if (it == state.windows.end()) return false;
  ThreadLoop& owner = *it->second.owner;
  owner.posted.push_back({hwnd, msg, wparam, lparam});
  detail::Wake(owner);
  return true;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  const auto& me = CurrentLoop();
  State& state = GlobalState();
  Lock lock(state.mutex);
  auto it = state.windows.find(hwnd);
  if (it == state.windows.end()) return 0;
  if (it->second.owner == me) {
    IMessageHandler* handler = it->second.handler;
    lock.unlock();
    return handler->HandleMessage(msg, wparam, lparam);
  }
  auto call = std::make_shared<detail::SentCall>(detail::SentCall{hwnd, msg, wparam, lparam, me});
  ThreadLoop& owner = *it->second.owner;
  owner.sent.push_back(call);
  detail::Wake(owner);
  // While waiting, run the calls other threads send to this one, so that a send back cannot deadlock.
  while (!call->done) {
    if (!me->sent.empty()) {
      RunSentCall(state, *me, lock);
      continue;
    }
    PollOnce(*me, lock, -1, false);
  }
  return call->result;
}

bool SetTimer(HWND hwnd, UINT_PTR id, unsigned elapse_ms) {
  State& state = GlobalState();
  std::lock_guard lock(state.mutex);
  auto it = state.windows.find(hwnd);
  if (it == state.windows.end()) return false;
  ThreadLoop& owner = *it->second.owner;
  const Clock::duration elapse = std::chrono::milliseconds(std::max(elapse_ms, kMinTimerMs));
  const auto due = Clock::now() + elapse;
  const auto order = state.next_timer_order++;
  auto timer = std::find_if(owner.timers.begin(), owner.timers.end(),
                            [&](const auto& t) { return t.hwnd == hwnd && t.id == id; });
  if (timer != owner.timers.end()) {
    *timer = {hwnd, id, elapse, due, order};
  } else {
    owner.timers.push_back({hwnd, id, elapse, due, order});
  }
  detail::Wake(owner);  // its poll() timeout may now be too long
  return true;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
  State& state = GlobalState();
  std::lock_guard lock(state.mutex);
  auto it = state.windows.find(hwnd);
  if (it == state.windows.end()) return false;
  return std::erase_if(it->second.owner->timers, [&](const auto& t) { return t.hwnd == hwnd && t.id == id; }) > 0;
}

void PostQuitMessage(int exit_code) {
  ThreadLoop& loop = *CurrentLoop();
  std::lock_guard lock(GlobalState().mutex);
  loop.quit_pending = true;
  loop.quit_code = exit_code;
}

int RunMessageLoop() {
  int exit_code = 0;
  while (DispatchNext(exit_code)) {
  }
  return exit_code;
}

bool RunNestedLoop(const std::function<bool()>& done) {
  if (done()) return true;
  int exit_code = 0;
  while (DispatchNext(exit_code)) {
    if (done()) return true;
  }
  PostQuitMessage(exit_code);
  return false;
}

int WatchFd(int fd, short events, FdCallback callback) {
  if (fd < 0 || !callback) return -1;
  ThreadLoop& loop = *CurrentLoop();
  const int id = loop.next_watch_id++;
  loop.watches.push_back(std::make_shared<detail::FdWatch>(detail::FdWatch{id, fd, events, std::move(callback)}));
  return id;
}

void UnwatchFd(int watch_id) {
  ThreadLoop& loop = *CurrentLoop();
  std::erase_if(loop.watches, [watch_id](const auto& watch) { return watch->id == watch_id; });
}

}  // namespace toolkit
