#include "launcher/window_job.h"

#include "platform/worker_thread.h"

namespace launcher {

void RunOffWindowThread(std::function<void()> work) {
  // StartWorkerThread takes its body only when it starts a thread; keep a copy for the fallback.
  std::function<void()> fallback = work;
  if (!platform::StartWorkerThread(std::move(work))) fallback();
}

}  // namespace launcher
