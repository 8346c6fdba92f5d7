#pragma once
// Work taken off the window thread. Whatever waits on the network, the disk or another process runs on
// a worker while the window keeps painting, closing and answering requests; the worker reaches the
// window only through its handle.
//
// A job's result is sent to the window (not posted) and lives on the worker's stack for the length of
// that call: when the window is gone the send returns at once and the result is dropped, so nothing is
// queued for a window that no longer exists and nothing leaks.

#include <functional>
#include <utility>

#include "toolkit/loop/message_loop.h"
#include "toolkit/loop/win_types.h"

namespace launcher {

// Runs work on a worker thread; when no worker can be started, runs it here instead (the work then
// waits as it did on the window thread, rather than being lost).
void RunOffWindowThread(std::function<void()> work);

// Runs job on a worker and sends its result to window as done_message, wParam pointing to the result
// (read it with JobResult in the handler; it is valid only during the call).
template <typename Job>
void RunForWindow(HWND window, UINT done_message, Job job) {
  RunOffWindowThread([window, done_message, job = std::move(job)]() mutable {
    auto result = job();
    toolkit::SendMessage(window, done_message, reinterpret_cast<WPARAM>(&result), 0);
  });
}

template <typename Result>
const Result& JobResult(WPARAM wparam) {
  return *reinterpret_cast<const Result*>(wparam);
}

}  // namespace launcher
