/*
 * Sets wrapping style defaults on top of CLabelUI, whose measuring and attribute handling apply
 * unchanged.
 */
#include "toolkit/controls/text.h"

namespace toolkit {

CTextUI::CTextUI() {
  TextStyle& style = MutableTextStyle();
  style.single_line = false;
  style.valign = VAlign::kTop;
  style.padding = {2, 0, 2, 0};
}

}  // namespace toolkit
