#pragma once
// Mouse and keyboard input of one window's control tree: which control is hot (under the pointer) and
// pushed (pressed with the left button, which captures the mouse until release), clicks on release
// over the pressed button, and the keyboard focus (Tab, Shift+Tab; Enter and Space click the focused
// button). Controls that are hidden or disabled, or take no mouse (keyboard) input, get none.
//
// The tree must outlive the router and keep its controls (controls are only ever added).

#include <functional>
#include <string_view>

#include "toolkit/paint_manager.h"

namespace toolkit {

class InputRouter {
 public:
  // Receives the notifications ("click"). It is the last thing an input call does, so it may close
  // the window.
  using Notifier = std::function<void(CControlUI* sender, std::string_view type)>;

  InputRouter(CPaintManagerUI& manager, Notifier notify) : manager_(manager), notify_(std::move(notify)) {}

  // Each returns true when the look of a control changed (a repaint is due).
  bool MouseMove(POINT pt);
  bool LeftDown(POINT pt);
  bool LeftUp(POINT pt);
  bool MouseLeave();
  bool KeyDown(WPARAM vk, bool shift);
  // The window lost the input focus: a press in progress is dropped without a click.
  bool CancelCapture();

 private:
  bool SetHot(CControlUI* control);

  CPaintManagerUI& manager_;
  Notifier notify_;
  CControlUI* hot_ = nullptr;
  CControlUI* captured_ = nullptr;
};

}  // namespace toolkit
