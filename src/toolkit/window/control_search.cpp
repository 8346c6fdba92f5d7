/*
 * Searches a tree of controls for the one under a point and for the tab stops in tree order. Both
 * walks leave out a hidden or disabled control together with everything below it. NextTabStop
 * gathers the order anew on each call, so it follows changes in the tree.
 */
#include "toolkit/window/control_search.h"

#include <algorithm>

#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/rich_edit.h"

namespace toolkit {
namespace {

// A control comes before its children, and children follow in index order.
void CollectTabStops(CControlUI* control, std::vector<CControlUI*>& out) {
  if (!control->IsVisible() || !control->IsEnabled()) return;
  if (IsTabStop(*control) && control->IsKeyboardEnabled()) out.push_back(control);
  if (auto* container = dynamic_cast<CContainerUI*>(control))
    for (int i = 0; i < container->GetCount(); ++i) CollectTabStops(container->GetItemAt(i), out);
}

}  // namespace

// The right and bottom edges are outside, so a point on the border of two adjoining rectangles
// belongs to one of them.
bool PointInRect(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

CControlUI* FindControlAt(CControlUI* root, POINT pt) {
  if (!root || !root->IsVisible() || !root->IsEnabled() || !PointInRect(root->GetPos(), pt)) return nullptr;
  if (auto* container = dynamic_cast<CContainerUI*>(root)) {
    // Goes from the last child to the first, so the later one wins where siblings overlap.
    for (int i = container->GetCount() - 1; i >= 0; --i)
      if (CControlUI* hit = FindControlAt(container->GetItemAt(i), pt)) return hit;
  }
  // Reached when no child was hit. A control with the mouse disabled lets the search go on to what
  // lies behind it, though its children can still be found.
  return root->IsMouseEnabled() ? root : nullptr;
}

bool IsTabStop(const CControlUI& control) {
  return dynamic_cast<const CButtonUI*>(&control) || dynamic_cast<const CRichEditUI*>(&control);
}

std::vector<CControlUI*> TabOrder(CControlUI* root) {
  std::vector<CControlUI*> order;
  if (root) CollectTabStops(root, order);
  return order;
}

CControlUI* NextTabStop(CControlUI* root, CControlUI* current, bool backwards) {
  const std::vector<CControlUI*> order = TabOrder(root);
  if (order.empty()) return nullptr;
  auto it = std::find(order.begin(), order.end(), current);
  // A null current, or one that is no longer a tab stop, starts from the end that suits the
  // direction.
  if (it == order.end()) return backwards ? order.back() : order.front();
  const auto index = static_cast<size_t>(it - order.begin());
  const size_t count = order.size();
  // Adding count first keeps the unsigned index from wrapping below zero: backwards from 0 of 3
  // gives (0 + 3 - 1) % 3 = 2.
  return order[backwards ? (index + count - 1) % count : (index + 1) % count];
}

// caption.right is a distance from the client's right edge, unlike the other three: with a width
// of 400 and a right of 30, x may go up to 369.
bool InCaption(const RECT& caption, SIZE client, POINT pt) {
  return pt.x >= caption.left && pt.x < client.cx - caption.right && pt.y >= caption.top && pt.y < caption.bottom;
}

}  // namespace toolkit
