/*
 * Owns child controls and turns a rectangle into positions for them. Attributes and Add change the
 * content and ask for a layout; SetPos then carries it out, first deciding on the scroll bar, then
 * placing normal children through the virtual LayoutChildren, and floating ones last. The scroll
 * bar is owned apart from the items, so it is not counted or found among the children, yet it
 * shares their manager and parent.
 */
#include "toolkit/controls/container.h"

#include <algorithm>

#include "toolkit/controls/attribute_table.h"
#include "toolkit/layout/geometry.h"
#include "toolkit/layout/paint_manager.h"
#include "toolkit/layout/value_parse.h"

namespace toolkit {

CContainerUI::~CContainerUI() {
  // Children go first, while this container is still whole.
  items_.clear();
  vscroll_.reset();
}

void CContainerUI::SetAttribute(std::string_view name, std::string_view value) {
  static const AttributeTable<CContainerUI> table{
      {"inset", [](CContainerUI& c, std::string_view v) { c.SetInset(ParseRect(v)); }},
      {"vscrollbar", [](CContainerUI& c, std::string_view v) { c.EnableScrollBar(ParseBool(v)); }},
      {"vscrollbarstyle",
       [](CContainerUI& c, std::string_view v) {
         c.vscroll_style_ = v;
         // An existing bar takes the style at once; otherwise EnableScrollBar applies the stored
         // string later, so the two attributes may come in either order.
         if (c.vscroll_) c.vscroll_->ApplyAttributeList(v);
       }},
  };
  if (!ApplyFromTable(table, *this, name, value)) CControlUI::SetAttribute(name, value);
}

// Passes the manager down the whole subtree, so a container filled before it had a manager still
// links its children.
void CContainerUI::SetOwner(CPaintManagerUI* manager, CContainerUI* parent) {
  CControlUI::SetOwner(manager, parent);
  for (auto& item : items_) item->SetOwner(manager, this);
  if (vscroll_) vscroll_->SetOwner(manager, this);
}

CControlUI* CContainerUI::Add(std::unique_ptr<CControlUI> control) {
  if (!control) return nullptr;
  CControlUI* added = control.get();
  // Linked first, so the control already knows its manager and parent when its subtree is
  // registered.
  added->SetOwner(GetManager(), this);
  items_.push_back(std::move(control));
  if (GetManager()) GetManager()->RegisterSubtree(added);
  NeedLayout();
  return added;
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void CContainerUI::SetInset(RECT inset) {
  inset_ = inset;
  NeedLayout();
}

void CContainerUI::EnableScrollBar(bool vertical) {
  if (!vertical) {
    vscroll_.reset();
  } else if (!vscroll_) {
    vscroll_ = std::make_unique<CScrollBarUI>();
    // The owner must be set before any list is applied, since ApplyAttribute looks up styles
    // through the manager.
    vscroll_->SetOwner(GetManager(), this);
    if (GetManager()) {
      if (auto defaults = GetManager()->GetDefaultAttributeList(kVerticalScrollBarClass))
        vscroll_->ApplyAttributeList(*defaults);
    }
    // Applied after the window's defaults so that this container's own style overrides them.
    if (!vscroll_style_.empty()) vscroll_->ApplyAttributeList(vscroll_style_);
  }
  NeedLayout();
}

void CContainerUI::SetPos(RECT rect) {
  CControlUI::SetPos(rect);
  RECT inner = Deflate(rect, inset_);
  if (vscroll_) {
    // Measured at the full inner width, before the bar takes its share; content exactly as tall as
    // the area needs no bar.
    bool needed = ContentHeight(inner.Width()) > inner.Height();
    vscroll_->SetVisible(needed);
    if (needed) {
      int width = std::min(vscroll_->GetFixedWidth(), inner.Width());
      // With inner from 0 to 200 and a bar 16 wide, children get 0 to 184 and the bar 184 to 200.
      // The width is capped above so that right never passes left.
      inner.right -= width;
      vscroll_->SetPos({inner.right, inner.top, inner.right + width, inner.bottom});
    }
  }
  LayoutChildren(inner);
  for (auto& item : items_)
    if (item->IsVisible() && item->IsFloat()) PlaceFloat(*item);
}

void CContainerUI::LayoutChildren(RECT inner) {
  for (auto& item : items_) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    RECT rc = Deflate(inner, item->GetPadding());
    // The sum is done in long long because the default maximum height is INT_MAX, which would
    // overflow an int for any positive top.
    rc.bottom = ClampToInt(std::min<long long>(rc.bottom, static_cast<long long>(rc.top) + item->GetMaxHeight()));
    item->SetPos(rc);
  }
}

// Children overlap here, so the tallest one counts, not the sum. A child 40 high with padding 5
// above and below needs 50.
int CContainerUI::ContentHeight(int width) {
  long long tallest = 0;
  for (auto& item : items_) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    RECT pad = item->GetPadding();
    long long height = std::min(item->EstimateSize({width, 0}).cy, item->GetMaxHeight());
    tallest = std::max(tallest, height + pad.top + pad.bottom);
  }
  return ClampToInt(tallest);
}

// Measured from the container's own corner, not the inset area, so neither inset nor scroll bar
// shifts a floating child.
void CContainerUI::PlaceFloat(CControlUI& child) {
  RECT parent = GetPos();
  long long x = static_cast<long long>(parent.left) + child.GetFixedXY().cx;
  long long y = static_cast<long long>(parent.top) + child.GetFixedXY().cy;
  long long height = std::min(child.GetFixedHeight(), child.GetMaxHeight());
  child.SetPos(MakeRect(x, y, x + child.GetFixedWidth(), y + height));
}

}  // namespace toolkit
