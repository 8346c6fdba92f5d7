#pragma once
// Where the parts of an image go: the parsed values of an image string resolved against the
// control's rectangle and the image's size. Pure functions.

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/loop/win_types.h"

namespace toolkit {

bool IsEmptyRect(const RECT& r);
RECT Intersect(const RECT& a, const RECT& b);

// The destination on the surface: absent means the whole control; otherwise left/top/right/bottom
// are offsets from the control's top-left corner, right and bottom cut at the control's edges.
RECT ResolveDest(const RECT& control, const RECT& dest);
// The source inside the image: absent means the whole image; always cut to the image's bounds.
RECT ResolveSource(const RECT& source, int image_width, int image_height);

struct GridPart {
  RECT dest;
  RECT source;
  bool operator==(const GridPart&) const = default;
};
// The nine-grid: borders of the corner widths drawn unscaled, the middle stretched. Borders are
// narrowed when source or destination is too small to hold both sides. Empty parts are left out;
// without a corner the result is one part. The borders are drawn dest_scale / source_scale times
// their width in the source (an image drawn for another scale than the destination's).
std::vector<GridPart> NineGrid(const RECT& dest, const RECT& source, const RECT& corner, int dest_scale = 1,
                               int source_scale = 1);

}  // namespace toolkit
