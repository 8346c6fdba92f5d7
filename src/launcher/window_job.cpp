#include "launcher/window_job.h"

#include <string>

#include "platform/diagnostics.h"
#include "platform/worker_thread.h"

namespace launcher {

void RunOffWindowThread(std::function<void()> work) {
  // StartWorkerThread takes its body only when it starts a thread; keep a copy for the fallback.
  std::function<void()> fallback = work;
  if (!StartWorker(std::move(work))) fallback();
}

bool StartWorker(std::function<void()> body) { return platform::StartWorkerThread(std::move(body)); }

void NoteJobException(const char* what) {
  platform::WriteDiagnosticLine(std::string("worker ended by an exception, its result lost: ") + what + "\n");
}

}  // namespace launcher
