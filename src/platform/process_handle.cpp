#include <signal.h>

#include "platform/fd_wait.h"
#include "platform/pidfd.h"
#include "platform/process.h"

namespace platform {

ProcessHandle ProcessHandle::Open(pid_t pid) {
  ProcessHandle handle;
  // pid 0 or below names no single process.
  if (pid > 0) handle.fd_.reset(PidfdOpen(pid));
  return handle;
}

ProcessHandle ProcessHandle::Open(const ProcessEntry& found) {
  ProcessHandle handle = Open(found.pid);
  // Checked after the descriptor was opened: the descriptor then names the process that had the pid at
  // the check, so an unchanged start time means it is the one found.
  if (handle.valid() && ProcessStartTime(found.pid) != found.start_time) handle = ProcessHandle();
  return handle;
}

bool ProcessHandle::WaitForExit(std::chrono::milliseconds timeout) const {
  return fd_.valid() && WaitReadable(fd_.get(), timeout);
}

bool ProcessHandle::Terminate() const { return fd_.valid() && PidfdSendSignal(fd_.get(), SIGKILL); }

}  // namespace platform
