/*
 * Thin wrappers over two raw system calls; after a failure, errno holds the kernel's reason.
 */
#include "platform/pidfd.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool PidfdSendSignal(int pidfd, int signal) { return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0; }

}  // namespace platform
