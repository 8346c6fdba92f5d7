/*
 * Acts on a window by sending it pointer and key messages. A control given by name is first laid
 * out and reduced to its centre, and that point travels as the message's coordinates. When no
 * visible control has the name, nothing is sent and the caller gets false.
 */
#include "toolkit/window/test_drivers.h"

#include <optional>

#include "toolkit/controls/control.h"
#include "toolkit/loop/message_loop.h"

namespace toolkit {
namespace {

// The centre of the named control once the tree is laid out; nothing when it is missing or hidden.
std::optional<POINT> CentreOfNamed(WindowImplBase& window, std::string_view name) {
  window.LayOut();
  CControlUI* control = window.GetPaintManager().FindControl(name);
  if (!control || !control->IsVisible()) return std::nullopt;
  return CentreOf(*control);
}

}  // namespace

POINT CentreOf(const CControlUI& control) {
  const RECT rc = control.GetPos();
  // Halves round down: left 10 and width 25 give 10 + 12 = 22.
  return {rc.left + rc.Width() / 2, rc.top + rc.Height() / 2};
}

bool HoverControl(WindowImplBase& window, std::string_view name) {
  const std::optional<POINT> at = CentreOfNamed(window, name);
  if (!at) return false;
  SendMessage(window.GetHWND(), WM_MOUSEMOVE, 0, MakePointParam(at->x, at->y));
  return true;
}

bool ClickControl(WindowImplBase& window, std::string_view name) {
  const std::optional<POINT> at = CentreOfNamed(window, name);
  if (!at) return false;
  ClickAt(window, *at);
  return true;
}

void ClickAt(WindowImplBase& window, POINT pt) {
  const HWND hwnd = window.GetHWND();
  const LPARAM at = MakePointParam(pt.x, pt.y);
  // The move comes first so that the control is hot before it is pressed, as under a real pointer.
  SendMessage(hwnd, WM_MOUSEMOVE, 0, at);
  SendMessage(hwnd, WM_LBUTTONDOWN, 0, at);
  SendMessage(hwnd, WM_LBUTTONUP, 0, at);
}

void PressKey(WindowImplBase& window, WPARAM vk, bool shift) {
  SendMessage(window.GetHWND(), WM_KEYDOWN, vk, shift ? kKeyShiftFlag : 0);
}

}  // namespace toolkit
