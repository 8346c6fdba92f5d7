/*
 * Implements the state and attribute handling that controls share. ApplyAttribute replaces a value
 * that names a style with that style's list, then hands each pair to the virtual SetAttribute,
 * which ends in the setters of the table here. Setters that affect geometry store the value first
 * and then request a layout; text and visibility changes are also reported through Changed. The
 * manager is borrowed and may be null, in which case values are simply stored.
 */
#include "toolkit/controls/control.h"

#include <algorithm>

#include "toolkit/controls/attribute_table.h"
#include "toolkit/layout/geometry.h"
#include "toolkit/layout/paint_manager.h"
#include "toolkit/layout/value_parse.h"
#include "toolkit/resource/text_table.h"

namespace toolkit {
namespace {

const AttributeTable<CControlUI>& ControlAttributes() {
  static const AttributeTable<CControlUI> table{
      {"name", [](CControlUI& c, std::string_view v) { c.SetName(v); }},
      {"text", [](CControlUI& c, std::string_view v) { c.SetText(v); }},
      {"resourcetext", [](CControlUI& c, std::string_view v) { c.SetResourceText(ParseBool(v)); }},
      {"accname", [](CControlUI& c, std::string_view v) { c.SetAccessibleName(v); }},
      {"width", [](CControlUI& c, std::string_view v) { c.SetFixedWidth(ParseInt(v)); }},
      {"height", [](CControlUI& c, std::string_view v) { c.SetFixedHeight(ParseInt(v)); }},
      {"pos",
       [](CControlUI& c, std::string_view v) {
         RECT rc = ParseRect(v);
         // A negative left or top is replaced by the opposite edge as the position. Left 10, top
         // 20, right 110, bottom 50 gives position 10, 20 and size 100 by 30.
         c.SetFixedXY({rc.left >= 0 ? rc.left : rc.right, rc.top >= 0 ? rc.top : rc.bottom});
         // Subtracted in long long so that extreme edges cannot overflow. If right is less than
         // left, the setter ignores the negative result and the earlier width stays.
         c.SetFixedWidth(ClampToInt(static_cast<long long>(rc.right) - rc.left));
         c.SetFixedHeight(ClampToInt(static_cast<long long>(rc.bottom) - rc.top));
       }},
      {"float", [](CControlUI& c, std::string_view v) { c.SetFloat(ParseBool(v)); }},
      {"padding", [](CControlUI& c, std::string_view v) { c.SetPadding(ParseRect(v)); }},
      {"bkimage", [](CControlUI& c, std::string_view v) { c.SetBkImage(ParseImageString(v)); }},
      {"foreimage", [](CControlUI& c, std::string_view v) { c.SetForeImage(ParseImageString(v)); }},
      {"visible", [](CControlUI& c, std::string_view v) { c.SetVisible(ParseBool(v)); }},
      {"mouse", [](CControlUI& c, std::string_view v) { c.SetMouseEnabled(ParseBool(v)); }},
      {"keyboard", [](CControlUI& c, std::string_view v) { c.SetKeyboardEnabled(ParseBool(v)); }},
  };
  return table;
}

}  // namespace

// Parent and rectangle are left at their defaults, and only the disabled bit of the state
// survives: 0x0A (hot and disabled) becomes 0x08. The manager is carried over, so a copy can
// resolve styles before it is added anywhere. A new member must be added to this list, or copies
// silently get its default.
CControlUI::CControlUI(const CControlUI& other)
    : manager_(other.manager_),
      name_(other.name_),
      text_(other.text_),
      accessible_name_(other.accessible_name_),
      resource_text_(other.resource_text_),
      visible_(other.visible_),
      mouse_(other.mouse_),
      keyboard_(other.keyboard_),
      float_(other.float_),
      state_(other.state_ & UISTATE_DISABLED),
      tag_(other.tag_),
      fixed_xy_(other.fixed_xy_),
      fixed_width_(other.fixed_width_),
      fixed_height_(other.fixed_height_),
      max_height_(other.max_height_),
      padding_(other.padding_),
      bk_image_(other.bk_image_),
      fore_image_(other.fore_image_) {}

// Copies that were never added report here too, so the manager must outlive every control that
// still points to it.
CControlUI::~CControlUI() {
  if (manager_) manager_->ReleaseControl(this);
}

void CControlUI::ApplyAttribute(std::string_view name, std::string_view value) {
  if (manager_) {
    // The value is looked up, not the name: any attribute whose value equals a style's name
    // applies that style, and its own name is then unused. The local string keeps the views passed
    // to the setters valid.
    if (std::optional<std::string> style = manager_->GetStyle(value)) {
      // A style's own list is taken literally: styles do not nest, so applying one always ends.
      ForEachListAttribute(*style, [this](std::string_view n, std::string_view v) { SetAttribute(n, v); });
      return;
    }
  }
  SetAttribute(name, value);
}

void CControlUI::ApplyAttributeList(std::string_view list) {
  ForEachListAttribute(list, [this](std::string_view n, std::string_view v) { ApplyAttribute(n, v); });
}

// The end of the chain: derived classes try their own table first, so an entry there overrides one
// of the same name here.
void CControlUI::SetAttribute(std::string_view name, std::string_view value) {
  ApplyFromTable(ControlAttributes(), *this, name, value);
}

void CControlUI::SetOwner(CPaintManagerUI* manager, CContainerUI* parent) {
  manager_ = manager;
  parent_ = parent;
}

void CControlUI::SetName(std::string_view name) {
  // Must run while name_ still holds the old name, the one to be forgotten.
  if (manager_) manager_->ForgetName(this);
  name_ = name;
}

// Looked up on each call; text_ keeps the id, so switching resource text off shows the id itself.
std::string CControlUI::GetText() const { return resource_text_ ? LookupText(text_) : text_; }

// Setting the same text again still requests a layout and notifies, unlike SetVisible.
void CControlUI::SetText(std::string_view text) {
  text_ = text;
  NeedLayout();
  Changed(ControlChange::kText);
}

void CControlUI::SetResourceText(bool on) {
  resource_text_ = on;
  NeedLayout();
  Changed(ControlChange::kText);
}

void CControlUI::SetVisible(bool visible) {
  // Callers may repeat the current value freely; without this check each repeat would request
  // another layout and notify the observer.
  if (visible_ == visible) return;
  visible_ = visible;
  NeedLayout();
  Changed(ControlChange::kVisible);
}

void CControlUI::SetFocus() {
  if (manager_) manager_->SetFocus(this);
}

void CControlUI::SetFloat(bool on) {
  float_ = on;
  NeedLayout();
}

void CControlUI::SetFixedXY(SIZE xy) {
  fixed_xy_ = xy;
  NeedLayout();
}

void CControlUI::SetFixedWidth(int width) {
  if (width < 0) return;
  fixed_width_ = width;
  NeedLayout();
}

void CControlUI::SetFixedHeight(int height) {
  if (height < 0) return;
  fixed_height_ = height;
  NeedLayout();
}

// Zero is a real limit that collapses the control to no height; "no limit" is the default INT_MAX.
void CControlUI::SetMaxHeight(int height) {
  if (height < 0) return;
  max_height_ = height;
  NeedLayout();
}

void CControlUI::SetPadding(RECT padding) {
  padding_ = padding;
  NeedLayout();
}

// The maximum height is not applied here, so callers cap the result themselves, as ContentHeight
// does.
SIZE CControlUI::EstimateSize(SIZE) { return {fixed_width_, fixed_height_}; }

// A request made without a manager is lost; CContainerUI::Add makes its own once the control is
// linked.
void CControlUI::NeedLayout() {
  if (manager_) manager_->NeedLayout();
}

// Called after the new value is stored, so an observer that reads the control back sees the
// current state.
void CControlUI::Changed(ControlChange change) {
  if (manager_) manager_->ControlChanged(*this, change);
}

}  // namespace toolkit
