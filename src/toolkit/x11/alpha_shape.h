#pragma once
// The outline of a frame for a window shaped without a compositing manager: the pixels that are at
// least half opaque, as rectangles. A pure function of the frame.

#include <vector>

#include "toolkit/loop/win_types.h"
#include "toolkit/render/bitmap.h"

namespace toolkit {

// Rows are cut into runs of pixels whose alpha is at least 128; equal runs of consecutive rows become
// one rectangle. The result is sorted by top, then left, in bands of equal top and bottom (X's
// YXBanded order). An empty or fully transparent frame gives no rectangles.
std::vector<RECT> OpaqueRectangles(const Bitmap& frame);

}  // namespace toolkit
