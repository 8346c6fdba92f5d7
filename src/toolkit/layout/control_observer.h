#pragma once
// The observer of a window's control tree (see CPaintManagerUI::SetObserver).

namespace toolkit {

class CControlUI;

// What about a control changed, as far as an observer of the tree (assistive technologies) cares.
enum class ControlChange { kText, kValue, kVisible };

// Told of changes to a window's tree as they happen, on the window's thread. Nothing is observed
// unless an observer is set, so a tree nobody watches pays nothing.
class IControlObserver {
 public:
  virtual void OnFocusChanged(CControlUI* old_focus, CControlUI* new_focus) = 0;
  virtual void OnControlChanged(CControlUI& control, ControlChange change) = 0;

 protected:
  ~IControlObserver() = default;
};

}  // namespace toolkit
