/*
 * Hands the inner rectangle to LayoutLine, which measures and positions the children along x.
 */
#include "toolkit/controls/horizontal_layout.h"

#include "toolkit/controls/line_layout.h"

namespace toolkit {

void CHorizontalLayoutUI::LayoutChildren(RECT inner) { LayoutLine(*this, inner, LineAxis::Horizontal); }

}  // namespace toolkit
