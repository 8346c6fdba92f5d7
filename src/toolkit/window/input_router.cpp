/*
 * Turns pointer and key input into control state and "click" notifications. A move finds the
 * control under the point and makes it hot; a press either goes to a scroll bar, whose drag is
 * remembered through its rich edit, or captures the control until release. While a drag or a
 * capture is on, moves go to that bar or control alone, and the drag is looked at first. Clicks
 * are sent after the press state has been cleared.
 */
#include "toolkit/window/input_router.h"

#include "toolkit/controls/button.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/window/control_search.h"

namespace toolkit {
namespace {

// Whether the control can act on a click or a key now.
bool CanActivate(const CControlUI& control) {
  return control.IsVisible() && control.IsEnabled() && dynamic_cast<const CButtonUI*>(&control);
}

// The shown scroll bar of a rich edit, or null.
CScrollBarUI* ShownBar(CControlUI* control) {
  auto* edit = dynamic_cast<CRichEditUI*>(control);
  CScrollBarUI* bar = edit ? edit->GetVerticalScrollBar() : nullptr;
  return bar && bar->IsVisible() ? bar : nullptr;
}

// The rich edit that holds `control` (itself included), or null.
CRichEditUI* EnclosingRichEdit(CControlUI* control) {
  for (; control; control = control->GetParent())
    if (auto* edit = dynamic_cast<CRichEditUI*>(control)) return edit;
  return nullptr;
}

}  // namespace

bool InputRouter::SetHotThumb(CControlUI* hit, POINT pt) {
  CScrollBarUI* bar = ShownBar(hit);
  bool changed = false;
  // When the pointer stays on the same edit, the Hover call below updates its bar, so only a bar
  // left behind is cooled here.
  if (hot_edit_ != hit)
    if (CScrollBarUI* old = ShownBar(hot_edit_)) changed = old->Hover(false);
  hot_edit_ = bar ? hit : nullptr;
  // Hover stands left of || so that it runs even when the old bar has already reported a change.
  if (bar) changed = bar->Hover(PointInRect(bar->GetThumbRect(), pt)) || changed;
  return changed;
}

CScrollBarUI* InputRouter::DraggedBar() const {
  // Looked up afresh on each call: once the bar is hidden or removed, or has stopped dragging, the
  // drag counts as over.
  CScrollBarUI* bar = ShownBar(dragged_edit_);
  return bar && bar->IsDragging() ? bar : nullptr;
}

bool InputRouter::SetHot(CControlUI* control) {
  if (control == hot_) return false;
  if (hot_) hot_->SetStateFlag(UISTATE_HOT, false);
  hot_ = control;
  if (hot_) hot_->SetStateFlag(UISTATE_HOT, true);
  return true;
}

bool InputRouter::MouseMove(POINT pt) {
  if (CScrollBarUI* bar = DraggedBar()) return bar->DragTo(pt);
  if (captured_) {
    // While pressed, only the pressed control reacts: pushed and hot while the pointer is over it.
    const bool over = PointInRect(captured_->GetPos(), pt);
    const bool was_pushed = captured_->GetState() & UISTATE_PUSHED;
    captured_->SetStateFlag(UISTATE_PUSHED, over);
    const bool hot_changed = SetHot(over ? captured_ : nullptr);
    return hot_changed || was_pushed != over;
  }
  CControlUI* hit = FindControlAt(manager_.GetRoot(), pt);
  const bool thumb_changed = SetHotThumb(hit, pt);
  return SetHot(hit) || thumb_changed;
}

bool InputRouter::LeftDown(POINT pt) {
  // A press that never got its release is dropped first, so that its control does not stay pushed.
  CancelCapture();
  CControlUI* target = FindControlAt(manager_.GetRoot(), pt);
  SetHot(target);
  if (!target) return true;
  if (CScrollBarUI* bar = ShownBar(target); bar && PointInRect(bar->GetPos(), pt)) {
    if (target->IsKeyboardEnabled()) manager_.SetFocus(target);
    bar->Press(pt);
    // The bar takes this press instead of captured_, so its release sends no click.
    if (bar->IsDragging()) dragged_edit_ = target;
    return true;
  }
  captured_ = target;
  target->SetStateFlag(UISTATE_PUSHED, true);
  if (IsTabStop(*target) && target->IsKeyboardEnabled()) manager_.SetFocus(target);
  return true;
}

bool InputRouter::LeftUp(POINT pt) {
  if (CScrollBarUI* bar = DraggedBar()) {
    dragged_edit_ = nullptr;
    bar->Release();
    // The pointer may have left the bar during the drag, so the hot thumb is worked out again from
    // the release point.
    SetHotThumb(FindControlAt(manager_.GetRoot(), pt), pt);
    return true;
  }
  CControlUI* pressed = captured_;
  if (!pressed) return false;
  captured_ = nullptr;
  pressed->SetStateFlag(UISTATE_PUSHED, false);
  SetHot(FindControlAt(manager_.GetRoot(), pt));
  // The control is asked again here because it may have been hidden or disabled since the press.
  if (PointInRect(pressed->GetPos(), pt) && CanActivate(*pressed)) notify_(pressed, "click");
  return true;
}

bool InputRouter::MouseLeave() {
  // A press goes on outside the window until the button is released.
  if (captured_ || DraggedBar()) return false;
  const bool thumb_changed = SetHotThumb(nullptr, {});
  return SetHot(nullptr) || thumb_changed;
}

bool InputRouter::KeyDown(WPARAM vk, bool shift) {
  CControlUI* focus = manager_.GetFocus();
  switch (vk) {
    case VK_TAB: {
      CControlUI* next = NextTabStop(manager_.GetRoot(), focus, shift);
      // Wrapping around a single tab stop comes back to the focused control, which changes
      // nothing.
      if (next == focus) return false;
      manager_.SetFocus(next);
      return true;
    }
    case VK_RETURN:
    case VK_SPACE:
      if (focus && focus->IsKeyboardEnabled() && CanActivate(*focus)) notify_(focus, "click");
      return false;
    default: {
      auto* edit = dynamic_cast<CRichEditUI*>(focus);
      return edit && edit->IsKeyboardEnabled() && edit->IsVisible() && edit->IsEnabled() && edit->ScrollKey(vk);
    }
  }
}

bool InputRouter::Wheel(POINT pt, int delta) {
  // The hit may be a control inside the edit, so the search goes up through its parents.
  CRichEditUI* edit = EnclosingRichEdit(FindControlAt(manager_.GetRoot(), pt));
  return edit && edit->ScrollWheel(delta);
}

bool InputRouter::CancelCapture() {
  if (CScrollBarUI* bar = DraggedBar()) {
    dragged_edit_ = nullptr;
    return bar->Release();
  }
  if (!captured_) return false;
  captured_->SetStateFlag(UISTATE_PUSHED, false);
  captured_ = nullptr;
  return true;
}

}  // namespace toolkit
