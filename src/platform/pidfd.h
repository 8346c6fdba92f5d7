#pragma once
// Process descriptors through the raw system calls: the C library's own declarations of these are not
// usable from C++ here (they lack C linkage).

#include <sys/types.h>

namespace platform {

// A close-on-exec descriptor that refers to the process `pid`, or -1.
int PidfdOpen(pid_t pid);
// Sends `signal` to the process the descriptor refers to; true when delivered.
bool PidfdSendSignal(int pidfd, int signal);

}  // namespace platform
