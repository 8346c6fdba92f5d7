/*
 * Adds the state image attributes to a label and computes which part of that image to show and
 * where it lies.
 */
#include "toolkit/controls/button.h"

#include <algorithm>

#include "toolkit/controls/attribute_table.h"
#include "toolkit/layout/value_parse.h"

namespace toolkit {

CButtonUI::CButtonUI() { MutableTextStyle().halign = HAlign::kCenter; }

void CButtonUI::SetAttribute(std::string_view name, std::string_view value) {
  static const AttributeTable<CButtonUI> table{
      {"stateimage", [](CButtonUI& c, std::string_view v) { c.state_image_ = ParseImageString(v); }},
      {"statecount", [](CButtonUI& c, std::string_view v) { c.state_count_ = std::max(ParseInt(v), 1); }},
  };
  if (!ApplyFromTable(table, *this, name, value)) CLabelUI::SetAttribute(name, value);
}

// make_unique cannot reach the protected copy constructor, hence the plain new.
std::unique_ptr<CButtonUI> CButtonUI::Copy() const { return std::unique_ptr<CButtonUI>(new CButtonUI(*this)); }

int StateImagePart(UINT state, int count) {
  int part = 0;
  // Disabled wins over pushed, and pushed over hot.
  if (state & UISTATE_DISABLED)
    part = count >= 4 ? 3 : 0;
  else if (state & UISTATE_PUSHED)
    part = count == 2 ? 1 : 2;
  else if (state & UISTATE_HOT)
    part = 1;
  // With one part, hot (1) and pushed (2) both fall back to 0.
  return part < count ? part : 0;
}

RECT StateImageSource(int image_width, int image_height, int part, int count) {
  // The division drops the remainder: 100 pixels in 3 parts gives 33 each, so part 2 spans 66 to
  // 99.
  int width = count > 0 ? image_width / count : image_width;
  return {part * width, 0, (part + 1) * width, image_height};
}

}  // namespace toolkit
