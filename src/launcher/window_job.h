#pragma once
// Work taken off the window thread. Whatever waits on the network, the disk or another process runs on
// a worker while the window keeps painting, closing and answering requests; the worker reaches the
// window only through its handle.
//
// A job's result is sent to the window (not posted) and lives on the worker's stack for the length of
// that call: when the window is gone the send returns at once and the result is dropped, so nothing is
// queued for a window that no longer exists and nothing leaks. The window hears of every job: a job
// that throws, or that no thread could be started for, arrives as a result that failed (JobFailed),
// never as silence.

#include <exception>
#include <functional>
#include <utility>

#include "toolkit/loop/message_loop.h"
#include "toolkit/loop/win_types.h"

namespace launcher {

// Runs work on a worker thread; when no worker can be started, runs it here instead (the work then
// waits as it did on the window thread, rather than being lost).
void RunOffWindowThread(std::function<void()> work);

// Starts body on a worker thread; false when no thread could be started (body then never runs).
bool StartWorker(std::function<void()> body);
// Writes why a job ended without its result to the diagnostics log.
void NoteJobException(const char* what);

// Runs job on a worker and sends its result to window as done_message, wParam pointing to the result
// (read it with JobResult in the handler; it is valid only during the call). When the job throws, the
// message is sent with wParam 0; when no thread can be started, it is posted with wParam 0.
template <typename Job>
void RunForWindow(HWND window, UINT done_message, Job job) {
  const bool started = StartWorker([window, done_message, job = std::move(job)]() mutable {
    try {
      auto result = job();
      toolkit::SendMessage(window, done_message, reinterpret_cast<WPARAM>(&result), 0);
      return;
    } catch (const std::exception& e) {
      NoteJobException(e.what());
    } catch (...) {
      NoteJobException("not a std::exception");
    }
    toolkit::SendMessage(window, done_message, 0, 0);
  });
  if (!started) toolkit::PostMessage(window, done_message, 0, 0);
}

// True when the job behind a result message gave no result.
inline bool JobFailed(WPARAM wparam) { return wparam == 0; }

template <typename Result>
const Result& JobResult(WPARAM wparam) {
  return *reinterpret_cast<const Result*>(wparam);
}

}  // namespace launcher
