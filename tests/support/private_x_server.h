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

#include <cstdlib>
#include <string>

#include "support/ready_line_daemon.h"
#include "support/require.h"

namespace test_support {

class PrivateXServer {
 public:
  PrivateXServer()
      : server_({"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"}) {
    if (server_.line().empty()) return;
    display_ = ":" + server_.line();
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("XAUTHORITY");  // an outer server's cookies are of no use here
  }

  bool running() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  ReadyLineDaemon server_;  // writes its display number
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
