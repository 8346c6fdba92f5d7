#pragma once
// Detached worker threads. A worker reaches windows only through their handles, so it may outlive
// them; it is never joined and ends on its own (or with the process).

#include <functional>

namespace platform {

// Starts body on a new detached thread. False when the thread cannot be created; body then never
// runs, and the caller takes its failure path. An exception that escapes body ends that thread only,
// with a diagnostic line.
bool StartWorkerThread(std::function<void()> body);

}  // namespace platform
