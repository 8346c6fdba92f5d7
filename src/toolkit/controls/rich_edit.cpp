#include "toolkit/controls/rich_edit.h"

#include <algorithm>

#include "toolkit/layout/geometry.h"
#include "toolkit/paint_manager.h"

namespace toolkit {

CRichEditUI::CRichEditUI() {
  style_.single_line = false;
  style_.valign = TextVAlign::Top;
}

void CRichEditUI::SetAttribute(std::string_view name, std::string_view value) {
  if (!ApplyTextStyleAttribute(style_, name, value)) CContainerUI::SetAttribute(name, value);
}

int CRichEditUI::ContentHeight(int width) {
  CPaintManagerUI* manager = GetManager();
  std::string text = GetText();
  if (!manager || text.empty()) return 0;
  const RECT& pad = style_.padding;
  long long text_width = std::max<long long>(0, static_cast<long long>(width) - pad.left - pad.right);
  return ClampToInt(static_cast<long long>(manager->WrappedHeight(style_.font, text, ClampToInt(text_width))) +
                    pad.top + pad.bottom);
}

}  // namespace toolkit
