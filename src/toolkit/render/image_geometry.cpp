/*
 * Computes which part of an image lands where, using rectangles whose right and bottom edges lie
 * just outside. An all-zero rectangle is first resolved to the whole control or image; NineGrid
 * then cuts source and destination into matching parts, with borders narrowed so that they cannot
 * cross.
 */
#include "toolkit/render/image_geometry.h"

#include <algorithm>

namespace toolkit {

namespace {

// Fits two border widths into a span, keeping their proportion when they do not fit.
void FitBorders(int span, int& first, int& second) {
  first = std::max(0, first);
  second = std::max(0, second);
  if (first + second <= span) return;
  if (span <= 0) {
    first = second = 0;
    return;
  }
  const int total = first + second;
  // Borders 12 and 8 in a span of 10 become 6 and 4. The second takes the remainder, so rounding
  // leaves no gap.
  first = static_cast<int>(static_cast<long long>(first) * span / total);
  second = span - first;
}

}  // namespace

bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give the all-zero one, not one with negative sides.
  if (IsEmptyRect(r)) return RECT{};
  return r;
}

RECT ResolveDest(const RECT& control, const RECT& dest) {
  if (dest == RECT{}) return control;
  // A control from (100, 50) to (200, 80) with offsets 10, 0, 500, 20 gives (110, 50) to (200,
  // 70).
  return RECT{control.left + dest.left, control.top + dest.top, std::min(control.left + dest.right, control.right),
              std::min(control.top + dest.bottom, control.bottom)};
}

RECT ResolveSource(const RECT& source, int image_width, int image_height) {
  const RECT whole{0, 0, image_width, image_height};
  if (source == RECT{}) return whole;
  return Intersect(source, whole);
}

std::vector<GridPart> NineGrid(const RECT& dest, const RECT& source, const RECT& corner, int dest_scale,
                               int source_scale) {
  std::vector<GridPart> parts;
  if (IsEmptyRect(dest) || IsEmptyRect(source)) return parts;
  int sl = corner.left, sr = corner.right, st = corner.top, sb = corner.bottom;
  FitBorders(source.Width(), sl, sr);
  FitBorders(source.Height(), st, sb);
  const auto to_dest = [&](int border) {
    // A border of 8 in an image drawn for scale 2 becomes 8 * 3 / 2 = 12 at scale 3.
    return static_cast<int>(static_cast<long long>(border) * std::max(dest_scale, 1) / std::max(source_scale, 1));
  };
  int dl = to_dest(sl), dr = to_dest(sr), dt = to_dest(st), db = to_dest(sb);
  // Borders that fit the source can still be too wide for a small destination, so they are fitted
  // again.
  FitBorders(dest.Width(), dl, dr);
  FitBorders(dest.Height(), dt, db);
  // Four edges per axis bound three strips. Neighbours share an edge, so parts neither overlap nor
  // leave gaps; without borders the outer strips are empty and only the middle remains.
  const int sx[4] = {source.left, source.left + sl, source.right - sr, source.right};
  const int sy[4] = {source.top, source.top + st, source.bottom - sb, source.bottom};
  const int dx[4] = {dest.left, dest.left + dl, dest.right - dr, dest.right};
  const int dy[4] = {dest.top, dest.top + dt, dest.bottom - db, dest.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      GridPart part{{dx[col], dy[row], dx[col + 1], dy[row + 1]}, {sx[col], sy[row], sx[col + 1], sy[row + 1]}};
      if (!IsEmptyRect(part.dest) && !IsEmptyRect(part.source)) parts.push_back(part);
    }
  }
  return parts;
}

}  // namespace toolkit
