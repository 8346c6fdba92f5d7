#pragma once
// The stacking rule shared by the vertical and horizontal layouts, along one axis.

#include "toolkit/controls/container.h"

namespace toolkit {

enum class LineAxis { Vertical, Horizontal };

// Places the visible, non-floating children of `container` one after the other inside `inner`:
// along the axis each takes its fixed (or asked-for) size, the children asking for nothing share the
// rest equally (the last one takes the remainder, nothing negative); across the axis each takes its
// fixed size (at most the room left by its padding) or all of that room. Paddings keep their gaps.
void LayoutLine(CContainerUI& container, RECT inner, LineAxis axis);

// The length along the axis that the visible, non-floating children ask for, paddings included.
long long LineLength(CContainerUI& container, SIZE available, LineAxis axis);

}  // namespace toolkit
