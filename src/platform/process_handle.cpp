#include <signal.h>
#include <unistd.h>

#include <utility>

#include "platform/fd_wait.h"
#include "platform/pidfd.h"
#include "platform/process.h"

namespace platform {

ProcessHandle ProcessHandle::Open(pid_t pid) {
  ProcessHandle handle;
  // pid 0 or below names no single process.
  if (pid > 0) handle.fd_ = PidfdOpen(pid);
  return handle;
}

ProcessHandle ProcessHandle::Open(const ProcessEntry& found) {
  ProcessHandle handle = Open(found.pid);
  // Checked after the descriptor was opened: the descriptor then names the process that had the pid at
  // the check, so an unchanged start time means it is the one found.
  if (handle.valid() && ProcessStartTime(found.pid) != found.start_time) handle = ProcessHandle();
  return handle;
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ProcessHandle::~ProcessHandle() {
  if (fd_ >= 0) ::close(fd_);
}

bool ProcessHandle::WaitForExit(std::chrono::milliseconds timeout) const {
  return fd_ >= 0 && WaitReadable(fd_, timeout);
}

bool ProcessHandle::Terminate() const { return fd_ >= 0 && PidfdSendSignal(fd_, SIGKILL); }

}  // namespace platform
