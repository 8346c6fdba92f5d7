#pragma once
// Where a message box's buttons are once the box has laid itself out: the points a click on the shown
// box (xdotool on a real server) must meet, read from the box rather than typed into the tests.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "ui/message_box.h"
#include "ui_fixture.h"

namespace ui::testing {

// The centre of the index-th button of the button row of a box of `kind` (the layout's two buttons,
// then the copies of the first), in the box's own coordinates. The box is laid out in a child without a
// display, so that the caller's display connection (made once per process) stays as it is.
inline std::optional<POINT> MessageBoxButtonCentre(int kind, int index) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    UseEmbeddedSkin();
    StepRunner steps;
    steps.Add([] {});  // the box's first paint lays it out
    steps.Add([&] {
      auto* box = dynamic_cast<CWindowBase*>(toolkit::CWindowWnd::FindWindowOfClass(kWindowClassName));
      auto* row =
          box ? dynamic_cast<toolkit::CContainerUI*>(box->GetPaintManager().FindControl("HLayoutBtn")) : nullptr;
      const toolkit::CControlUI* button = row ? row->GetItemAt(index) : nullptr;
      if (button != nullptr) {
        const RECT rc = button->GetPos();
        const POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        if (::write(fds[1], &centre, sizeof centre) != sizeof centre) ::_exit(1);
      }
      if (box != nullptr) box->Close(0);
    });
    steps.Start();
    ShowMessageBox(0, "", "", kind);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::optional<POINT> centre;
  POINT read_point{};
  pollfd ready{fds[0], POLLIN, 0};
  if (pid > 0 && ::poll(&ready, 1, 20000) == 1 && ::read(fds[0], &read_point, sizeof read_point) == sizeof read_point)
    centre = read_point;
  ::close(fds[0]);
  if (pid > 0) {
    if (!centre) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return centre;
}

}  // namespace ui::testing
