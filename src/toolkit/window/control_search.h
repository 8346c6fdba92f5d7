#pragma once
// Finding controls for input: under a point, and in keyboard (Tab) order. Pure functions of the tree.

#include <vector>

#include "toolkit/controls/control.h"
#include "toolkit/loop/win_types.h"

namespace toolkit {

bool PointInRect(const RECT& rc, POINT pt);

// The control that takes the mouse at `pt`: the deepest visible, enabled control containing the point
// that takes mouse input, the later of two siblings winning (it is drawn on top). A hidden or disabled
// control hides its whole subtree; a control with mouse input off lets the point through to its
// children and otherwise to its parent. Null when nothing takes the point.
CControlUI* FindControlAt(CControlUI* root, POINT pt);

// Whether the control takes the keyboard focus from Tab and clicks (buttons and rich edits).
bool IsTabStop(const CControlUI& control);

// The controls that Tab visits, in tree order: tab stops that are visible (with every ancestor),
// enabled and take keyboard input.
std::vector<CControlUI*> TabOrder(CControlUI* root);

// The tab stop after `current` (before it with `backwards`), wrapping around; the first (last) one when
// `current` is not a tab stop; null when there is none.
CControlUI* NextTabStop(CControlUI* root, CControlUI* current, bool backwards);

// Whether a client point lies in the caption (drag) area: x from l to (width - r), y from t to b.
bool InCaption(const RECT& caption, SIZE client, POINT pt);

}  // namespace toolkit
