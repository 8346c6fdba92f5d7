/*
 * Derives the accessible view of a control tree without keeping state of its own. RoleOf decides
 * which controls count, and the list, index and state functions build on it. ExposedControls and
 * ExposedIndex both stop at a control with a role and skip hidden branches in their count, and
 * they have to keep agreeing for an index to fit the list. PathOf and ControlAt work on raw child
 * positions instead, hidden controls and layout containers included.
 */
#include "toolkit/a11y/accessible_tree.h"

#include <algorithm>
#include <functional>

#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/window/control_search.h"

namespace toolkit::a11y {
namespace {

// Visits the tree in order, not descending into what `enter` refuses.
void Walk(CControlUI* control, const std::function<bool(CControlUI&)>& enter) {
  // A control is offered to enter before its children, which gives tree order; a refusal cuts off
  // the whole branch.
  if (!control || !enter(*control)) return;
  if (auto* container = dynamic_cast<CContainerUI*>(control))
    for (int i = 0; i < container->GetCount(); ++i) Walk(container->GetItemAt(i), enter);
}

}  // namespace

std::optional<Role> RoleOf(const CControlUI& control) {
  if (dynamic_cast<const CButtonUI*>(&control)) return Role::kPushButton;
  if (dynamic_cast<const CProgressUI*>(&control)) return Role::kProgressBar;
  if (dynamic_cast<const CRichEditUI*>(&control)) return Role::kText;
  // The label test comes last, so a more specific control that is also a label keeps its own role.
  if (dynamic_cast<const CLabelUI*>(&control)) return Role::kLabel;
  return std::nullopt;
}

Role WindowRole(const std::string& accrole) {
  if (accrole == "alert") return Role::kAlert;
  if (accrole == "dialog") return Role::kDialog;
  return Role::kFrame;
}

std::string NameOf(const CControlUI& control) {
  if (!control.GetAccessibleName().empty()) return control.GetAccessibleName();
  if (RoleOf(control) == Role::kText) return {};
  return control.GetText();
}

std::optional<std::string> TextOf(const CControlUI& control) {
  const std::optional<Role> role = RoleOf(control);
  if (role == Role::kLabel || role == Role::kText) return control.GetText();
  return std::nullopt;
}

bool IsShowing(const CControlUI& control) {
  for (const CControlUI* c = &control; c; c = c->GetParent())
    if (!c->IsVisible()) return false;
  return true;
}

std::uint64_t StatesOf(const CControlUI& control) {
  std::uint64_t states = 0;
  if (control.IsEnabled()) states |= kEnabled | kSensitive;
  // Both bits are set together, so a control inside a hidden container has neither, even if its
  // own flag is on.
  if (IsShowing(control)) states |= kVisible | kShowing;
  if (IsTabStop(control) && control.IsKeyboardEnabled()) states |= kFocusable;
  if (control.IsFocused()) states |= kFocused;
  const std::optional<Role> role = RoleOf(control);
  if (role == Role::kText) states |= kReadOnly | kMultiLine;
  if (role == Role::kLabel) states |= kReadOnly;
  return states;
}

std::vector<CControlUI*> ExposedControls(CControlUI* root) {
  std::vector<CControlUI*> exposed;
  Walk(root, [&](CControlUI& c) {
    // The root is entered without a look at its visibility or role, so it is never part of its own
    // list.
    if (&c == root) return true;
    if (!c.IsVisible()) return false;
    if (RoleOf(c)) {
      exposed.push_back(&c);
      return false;  // a rich edit's scroll bar is part of it
    }
    return true;
  });
  return exposed;
}

int ExposedIndex(CControlUI* root, const CControlUI& control) {
  // The whole tree is searched, hidden parts too, for a control that is hidden; only shown ones count.
  int index = 0;
  bool found = false;
  // The flag shown carries the visibility of the ancestors down. A hidden branch is still searched
  // but adds nothing: with A shown and B hidden before C, the index of C is 1.
  std::function<void(CControlUI*, bool)> visit = [&](CControlUI* c, bool shown) {
    if (found || !c) return;
    if (c == &control) {
      found = true;
      return;
    }
    shown = shown && (c == root || c->IsVisible());
    if (c != root && RoleOf(*c)) {
      // Adds 1 for a shown control and 0 for a hidden one, and like ExposedControls does not look
      // inside it.
      index += shown;
      return;
    }
    if (auto* container = dynamic_cast<CContainerUI*>(c))
      for (int i = 0; i < container->GetCount(); ++i) visit(container->GetItemAt(i), shown);
  };
  visit(root, true);
  // If the control was not met, this is the count of all exposed controls.
  return index;
}

std::vector<int> PathOf(const CControlUI& control) {
  std::vector<int> path;
  for (const CControlUI* c = &control; c->GetParent(); c = c->GetParent()) {
    const CContainerUI* parent = c->GetParent();
    // The climb collects indices from the bottom up: the third child of the root's first child
    // gives 2, then 0, and the reversal below makes it {0, 2}.
    for (int i = 0; i < parent->GetCount(); ++i)
      if (parent->GetItemAt(i) == c) path.push_back(i);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

CControlUI* ControlAt(CControlUI* root, const std::vector<int>& path) {
  CControlUI* control = root;
  for (int index : path) {
    auto* container = dynamic_cast<CContainerUI*>(control);
    // A path can outlive the tree it was taken from, so each index is checked against the current
    // children. An empty path gives the root.
    if (!container || index < 0 || index >= container->GetCount()) return nullptr;
    control = container->GetItemAt(index);
  }
  return control;
}

}  // namespace toolkit::a11y
