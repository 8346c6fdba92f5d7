#pragma once
// The toolkit's message loop.
//
// Every window belongs to the thread that registered it and is addressed by a handle (an id in a
// process-wide table). Each thread that owns windows runs its own loop; the loop sleeps in poll() on
// an eventfd (its queue), its timers' deadline and any descriptors watched on that thread (the X11
// connection, copy-data endpoints), so an idle loop uses no CPU.
//
// PostMessage queues and returns. SendMessage on the owning thread calls the handler directly; from
// another thread it queues the call and waits until the owner has run it. A handle whose window is
// gone makes PostMessage fail and SendMessage return 0 at once, and unregistering a window releases
// every sender still waiting on it with 0, so a worker can never reach a destroyed window.

#include <functional>

#include "toolkit/loop/win_types.h"

namespace toolkit {

class IMessageHandler {
 public:
  virtual LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) = 0;

 protected:
  ~IMessageHandler() = default;
};

// Registers a handler as a window of the calling thread and returns its new handle (never 0).
HWND RegisterWindow(IMessageHandler* handler);
// Removes the window: its queued messages and timers are dropped and waiting senders get 0. Call it on
// the window's own thread (as a window is destroyed there), so that no handler call of it is under way.
void UnregisterWindow(HWND hwnd);
bool IsWindow(HWND hwnd);
// True when the calling thread owns the window.
bool IsWindowThread(HWND hwnd);

bool PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Timers deliver WM_TIMER (wparam = id) to the window on its own thread, every elapse_ms, until killed.
// Setting an id that exists restarts it.
bool SetTimer(HWND hwnd, UINT_PTR id, unsigned elapse_ms);
bool KillTimer(HWND hwnd, UINT_PTR id);

// Queues WM_QUIT for the calling thread's loop.
void PostQuitMessage(int exit_code);

// Runs the calling thread's loop until WM_QUIT and returns its exit code.
int RunMessageLoop();

// A nested loop (modal windows): dispatches the calling thread's messages until done() is true after
// a dispatch. Returns false when WM_QUIT arrived; the quit is then posted again for the outer loop.
bool RunNestedLoop(const std::function<bool()>& done);

// Watches a descriptor on the calling thread's loop: callback(revents) runs on this thread whenever
// poll() reports one of the events. Returns an id for UnwatchFd.
using FdCallback = std::function<void(short revents)>;
int WatchFd(int fd, short events, FdCallback callback);
void UnwatchFd(int watch_id);

}  // namespace toolkit
