#include "platform/worker_thread.h"

#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "platform/crash_stack_guard.h"
#include "platform/diagnostics.h"

namespace platform {

bool StartWorkerThread(std::function<void()> body) {
  try {
    std::thread([body = std::move(body)] {
      // Its own alternate signal stack, so that even a stack overflow on this thread leaves a dump.
      CrashStackGuard crash_stack;
      try {
        body();
      } catch (const std::exception& e) {
        WriteDiagnosticLine(std::string("worker thread ended by an exception: ") + e.what());
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace platform
