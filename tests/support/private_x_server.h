#pragma once
// An X server of the test process's own (Xvfb), so that window tests running at the same time neither
// share a pointer nor see each other's windows: a click at a screen position lands on this test's
// window, and xdotool's window scan finds only this test's windows.
//
//   SKIP_UNLESS(test_support::UsePrivateXServer()) << "Xvfb cannot start";
//   SKIP_UNLESS(test_support::UsePrivateXServerAndXdotool()) << "needs Xvfb and xdotool";
//
// Started on first use, on a display number the server picks itself (-displayfd), and waited for
// until it accepts connections; DISPLAY then names it for the test and every child it starts. Its
// screen (1600x1200, 24 bits) holds the launcher's windows at scale 2, and it keeps what clients set on
// it (the desktop's colour, resources) when its last client leaves, as a desktop session does. It ends
// when the process exits, after the process's own X connection (a function-local static made before
// it), and with the process if that dies first.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/require.h"

namespace test_support {

class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string fd_text = std::to_string(fds[1]);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::fcntl(fds[1], F_SETFD, 0);  // the display number is written here
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && ::poll(&ready, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      Stop();
      return;
    }
    display_ = ":" + number;
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("XAUTHORITY");  // an outer server's cookies are of no use here
  }
  ~PrivateXServer() { Stop(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string display_;
};

// The process's private server, started on the first call; false when it cannot start (then DISPLAY
// is removed, so that nothing reaches a display of the machine's instead).
inline bool UsePrivateXServer() {
  static PrivateXServer server;
  if (!server.running()) ::unsetenv("DISPLAY");
  return server.running();
}

// The same, for tests that also drive the windows with xdotool.
inline bool UsePrivateXServerAndXdotool() { return UsePrivateXServer() && OnPath("xdotool"); }

}  // namespace test_support
