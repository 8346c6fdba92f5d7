#pragma once
// The outline of a frame for a window shaped without a compositing manager: its fully opaque pixels, as
// rectangles. Without a compositing manager nothing blends a pixel with what lies behind the window, so a
// pixel of any transparency would show darkened (or black): the outline leaves every such pixel to the
// desktop. A pure function of the frame.

#include <vector>

#include "toolkit/loop/win_types.h"
#include "toolkit/render/bitmap.h"

namespace toolkit {

// Rows are cut into runs of pixels whose alpha is 255; equal runs of consecutive rows become
// one rectangle. The result is sorted by top, then left, in bands of equal top and bottom (X's
// YXBanded order). An empty or fully transparent frame gives no rectangles.
std::vector<RECT> OpaqueRectangles(const Bitmap& frame);

}  // namespace toolkit
