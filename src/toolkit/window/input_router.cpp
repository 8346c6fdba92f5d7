#include "toolkit/window/input_router.h"

#include "toolkit/controls/button.h"
#include "toolkit/window/control_search.h"

namespace toolkit {
namespace {

// Whether the control can act on a click or a key now.
bool CanActivate(const CControlUI& control) {
  return control.IsVisible() && control.IsEnabled() && dynamic_cast<const CButtonUI*>(&control);
}

}  // namespace

bool InputRouter::SetHot(CControlUI* control) {
  if (control == hot_) return false;
  if (hot_) hot_->SetStateFlag(UISTATE_HOT, false);
  hot_ = control;
  if (hot_) hot_->SetStateFlag(UISTATE_HOT, true);
  return true;
}

bool InputRouter::MouseMove(POINT pt) {
  if (captured_) {
    // While pressed, only the pressed control reacts: pushed and hot while the pointer is over it.
    const bool over = PointInRect(captured_->GetPos(), pt);
    const bool was_pushed = captured_->GetState() & UISTATE_PUSHED;
    captured_->SetStateFlag(UISTATE_PUSHED, over);
    const bool hot_changed = SetHot(over ? captured_ : nullptr);
    return hot_changed || was_pushed != over;
  }
  return SetHot(FindControlAt(manager_.GetRoot(), pt));
}

bool InputRouter::LeftDown(POINT pt) {
  CancelCapture();
  CControlUI* target = FindControlAt(manager_.GetRoot(), pt);
  SetHot(target);
  if (!target) return true;
  captured_ = target;
  target->SetStateFlag(UISTATE_PUSHED, true);
  if (IsTabStop(*target) && target->IsKeyboardEnabled()) manager_.SetFocus(target);
  return true;
}

bool InputRouter::LeftUp(POINT pt) {
  CControlUI* pressed = captured_;
  if (!pressed) return false;
  captured_ = nullptr;
  pressed->SetStateFlag(UISTATE_PUSHED, false);
  SetHot(FindControlAt(manager_.GetRoot(), pt));
  if (PointInRect(pressed->GetPos(), pt) && CanActivate(*pressed)) notify_(pressed, "click");
  return true;
}

bool InputRouter::MouseLeave() {
  if (captured_) return false;  // a press goes on outside the window until the button is released
  return SetHot(nullptr);
}

bool InputRouter::KeyDown(WPARAM vk, bool shift) {
  CControlUI* focus = manager_.GetFocus();
  switch (vk) {
    case VK_TAB: {
      CControlUI* next = NextTabStop(manager_.GetRoot(), focus, shift);
      if (next == focus) return false;
      manager_.SetFocus(next);
      return true;
    }
    case VK_RETURN:
    case VK_SPACE:
      if (focus && focus->IsKeyboardEnabled() && CanActivate(*focus)) notify_(focus, "click");
      return false;
    default:
      return false;
  }
}

bool InputRouter::CancelCapture() {
  if (!captured_) return false;
  captured_->SetStateFlag(UISTATE_PUSHED, false);
  captured_ = nullptr;
  return true;
}

}  // namespace toolkit
