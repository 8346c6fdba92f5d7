/*
 * Stacks children through LayoutLine and reports their summed length as the content height;
 * children asking for no height add just their paddings.
 */
#include "toolkit/controls/vertical_layout.h"

#include "toolkit/controls/line_layout.h"
#include "toolkit/layout/geometry.h"

namespace toolkit {

void CVerticalLayoutUI::LayoutChildren(RECT inner) { LayoutLine(*this, inner, LineAxis::Vertical); }

int CVerticalLayoutUI::ContentHeight(int width) {
  return ClampToInt(LineLength(*this, {width, 0}, LineAxis::Vertical));
}

}  // namespace toolkit
