/*
 * Finds the opaque outline of a frame in one pass from top to bottom. RowRuns cuts each row into
 * flat left/right pairs, and OpaqueRectangles keeps a band open while rows repeat the same pairs.
 */
#include "toolkit/x11/alpha_shape.h"

#include <cstddef>

namespace toolkit {
namespace {

// Left and right ends of the runs of fully opaque pixels of one row.
void RowRuns(const Bitmap& frame, int y, std::vector<int>& runs) {
  runs.clear();
  const std::uint32_t* row = frame.Row(y);
  int x = 0;
  while (x < frame.width()) {
    while (x < frame.width() && (row[x] >> 24) != 0xFF) ++x;
    if (x == frame.width()) break;
    const int left = x;
    while (x < frame.width() && (row[x] >> 24) == 0xFF) ++x;
    runs.push_back(left);
    runs.push_back(x);
  }
}

}  // namespace

std::vector<RECT> OpaqueRectangles(const Bitmap& frame) {
  std::vector<RECT> out;
  std::vector<int> band, row;
  int band_top = 0;
  auto close_band = [&](int bottom) {
    for (size_t i = 0; i < band.size(); i += 2) out.push_back({band[i], band_top, band[i + 1], bottom});
  };
  for (int y = 0; y < frame.height(); ++y) {
    RowRuns(frame, y, row);
    // With runs {1, 3} in rows 0 and 1 and none in row 2, the band closes at y = 2 as {1, 0, 3,
    // 2}.
    if (row == band) continue;
    close_band(y);
    band.swap(row);
    band_top = y;
  }
  close_band(frame.height());
  return out;
}

}  // namespace toolkit
