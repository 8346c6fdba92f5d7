#pragma once
// Mouse and keyboard input of one window's control tree: which control is hot (under the pointer) and
// pushed (pressed with the left button, which captures the mouse until release), clicks on release
// over the pressed button, and the keyboard focus (Tab, Shift+Tab; Enter and Space click the focused
// button). Controls that are hidden or disabled, or take no mouse (keyboard) input, get none.
// A rich edit with a shown scroll bar scrolls by the wheel over it, by the scroll keys while it has the
// focus, and by its bar (the thumb is hot under the pointer and dragged while pressed; the track pages).
//
// The tree must outlive the router and keep its controls (controls are only ever added).

#include <functional>
#include <string_view>

#include "toolkit/controls/scroll_bar.h"
#include "toolkit/layout/paint_manager.h"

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
  // `delta` as WM_MOUSEWHEEL gives it (WHEEL_DELTA a notch, positive away from the user).
  bool Wheel(POINT pt, int delta);
  // The window lost the input focus: a press in progress is dropped without a click.
  bool CancelCapture();

 private:
  bool SetHot(CControlUI* control);
  // The thumb under the pointer is hot; the bar it belongs to is remembered to cool it later.
  bool SetHotThumb(CControlUI* hit, POINT pt);
  // The bar whose thumb is being dragged, or null.
  CScrollBarUI* DraggedBar() const;

  CPaintManagerUI& manager_;
  Notifier notify_;
  CControlUI* hot_ = nullptr;
  CControlUI* captured_ = nullptr;
  // Rich edits rather than their bars: a bar can be removed while its edit stays.
  CControlUI* hot_edit_ = nullptr;
  CControlUI* dragged_edit_ = nullptr;
};

}  // namespace toolkit
