/*
 * Applies a label's attributes and works out the size it asks for. Attributes try the label's own
 * table, then the shared text style, then CControlUI. EstimateSize measures just the lengths the
 * base class left at 0; one that stays 0 makes LayoutLine give the label a share of the spare
 * room.
 */
#include "toolkit/controls/label.h"

#include <algorithm>

#include "toolkit/controls/attribute_table.h"
#include "toolkit/layout/geometry.h"
#include "toolkit/layout/paint_manager.h"
#include "toolkit/layout/value_parse.h"

namespace toolkit {

void CLabelUI::SetAttribute(std::string_view name, std::string_view value) {
  static const AttributeTable<CLabelUI> table{
      {"autocalcwidth", [](CLabelUI& c, std::string_view v) { c.autocalc_width_ = ParseBool(v); }},
      {"autocalcheight", [](CLabelUI& c, std::string_view v) { c.autocalc_height_ = ParseBool(v); }},
  };
  if (ApplyFromTable(table, *this, name, value)) return;
  if (ApplyTextStyleAttribute(style_, name, value)) return;
  CControlUI::SetAttribute(name, value);
}

void CLabelUI::SetFont(int id) {
  style_.font = id;
  // The font decides the measured size, so the old layout no longer holds.
  NeedLayout();
}

SIZE CLabelUI::EstimateSize(SIZE available) {
  SIZE size = CControlUI::EstimateSize(available);
  CPaintManagerUI* manager = GetManager();
  // Text is measured through the manager, so an unattached label keeps the base size.
  if (!manager) return size;
  const RECT& pad = style_.padding;
  long long pad_x = static_cast<long long>(pad.left) + pad.right;
  long long pad_y = static_cast<long long>(pad.top) + pad.bottom;
  if (size.cx == 0 && autocalc_width_ && style_.single_line)
    size.cx = ClampToInt(std::max<long long>(0, manager->TextWidth(style_.font, GetText()) + pad_x));
  if (size.cy == 0) {
    if (style_.single_line) {
      // A 16-pixel font line with 1 pixel of padding above and below gives 16 + 8 + 2 = 26.
      size.cy = ClampToInt(std::max<long long>(0, manager->LineHeight(style_.font) + 8 + pad_y));
    } else if (autocalc_height_) {
      // With a fixed width of 120 and side padding of 2 + 2 the text wraps at 116.
      long long width = (GetFixedWidth() > 0 ? GetFixedWidth() : available.cx) - pad_x;
      int wrapped = manager->WrappedHeight(style_.font, GetText(), ClampToInt(std::max<long long>(width, 0)));
      size.cy = ClampToInt(std::max<long long>(0, wrapped + pad_y));
    }
  }
  return size;
}

}  // namespace toolkit
