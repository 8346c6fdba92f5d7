#pragma once
// Driving the message box in tests: the box on show, its button row, a box run with steps inside its
// modal loop, and where its buttons are once it has laid itself out (the points a click on the shown box,
// xdotool on a real server, must meet).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "toolkit/window/test_drivers.h"
#include "ui/message_box.h"
#include "ui_fixture.h"

namespace ui::testing {

// The message box on show; null when there is none.
inline MessageBoxW* ShownBox() {
  return dynamic_cast<MessageBoxW*>(toolkit::CWindowWnd::FindWindowOfClass(kWindowClassName));
}

// The index-th button of the shown box's button row (the layout's two buttons, then the copies of the
// first); null when there is no such button.
inline toolkit::CControlUI* RowButton(int index) {
  MessageBoxW* box = ShownBox();
  auto* row = box ? dynamic_cast<toolkit::CContainerUI*>(box->GetPaintManager().FindControl("HLayoutBtn")) : nullptr;
  return row ? row->GetItemAt(index) : nullptr;
}

// Shows a box of `kind` (text "消息", caption "标题") and, inside its modal run after its first paint,
// performs `act` on it; returns the box's result.
inline int RunMessageBox(int kind, std::function<void()> act) {
  StepRunner steps;
  steps.Add([] {});  // the box's first paint (layout, "windowinit") comes before the next step
  steps.Add(std::move(act));
  steps.Start();
  return ShowMessageBox(0, "消息", "标题", kind);
}

// The centre of the index-th button of the button row of a box of `kind`, in the box's own coordinates.
// The box is laid out in a child without a display, so that the caller's display connection (made once
// per process) stays as it is.
inline std::optional<POINT> MessageBoxButtonCentre(int kind, int index) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    UseEmbeddedSkin();
    RunMessageBox(kind, [&] {
      if (const toolkit::CControlUI* button = RowButton(index)) {
        const POINT centre = toolkit::CentreOf(*button);
        if (::write(fds[1], &centre, sizeof centre) != sizeof centre) ::_exit(1);
      }
      if (MessageBoxW* box = ShownBox()) box->Close(0);
    });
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
