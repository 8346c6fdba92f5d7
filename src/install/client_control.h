#pragma once
// Stopping a running client before an update.

#include <chrono>
#include <string>

#include "install/names.h"

namespace install {

struct ClientTarget {
  std::string image_name = kClientImageName;      // compared exactly, letter case included
  std::string window_class = kClientWindowClass;  // its copy-data endpoint takes the close request
};

// How long the close request may take: the client's window must answer within it (the Windows call
// waits without limit; a hung client must not hang the launcher).
inline constexpr std::chrono::seconds kCloseRequestLimit(5);
// How long the client then has to end before it is terminated.
inline constexpr std::chrono::milliseconds kClientExitWait(1000);

// Finds the first of the user's own processes (ascending id) whose image name is the client's, writes the
// diagnostic line "找到进程: <name>", sends "close" (6 bytes with the NUL, dwData 0) to the client's window, waits up
// to one second for that process to end and otherwise terminates it. True when no client runs (also when the processes
// cannot be listed) and when the one found ended or was terminated; false when it can be neither waited for nor
// terminated.
bool StopClientProcess(const ClientTarget& target = ClientTarget{});

}  // namespace install
