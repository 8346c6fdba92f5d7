#include "toolkit/x11/alpha_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit {
namespace {

// A frame drawn from text rows: '#' opaque, '+' nearly opaque (alpha 254), '-' half opaque (alpha 128),
// '.' transparent.
Bitmap Frame(const std::vector<std::string>& rows) {
  Bitmap frame(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
      const std::uint32_t alpha = c == '#' ? 255 : c == '+' ? 254 : c == '-' ? 128 : 0;
      frame.Set(x, y, alpha << 24);
    }
  return frame;
}

TEST(AlphaShapeTest, FullyOpaquePixelsInBandsOfEqualRows) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<RECT> rects;
  } cases[] = {
      {"rounded panel", {"-##+", "####", "####", ".##."}, {{1, 0, 3, 1}, {0, 1, 4, 3}, {1, 3, 3, 4}}},
      {"only the fully opaque", {"-+#+"}, {{2, 0, 3, 1}}},
      {"two runs in a row, hole below", {"#..#", "#..#", "....", "####"}, {{0, 0, 1, 2}, {3, 0, 4, 2}, {0, 3, 4, 4}}},
      {"nothing opaque", {"....", "-++-"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(OpaqueRectangles(Frame(c.rows)), c.rects) << c.what;
  EXPECT_TRUE(OpaqueRectangles(Bitmap()).empty());
}

}  // namespace
}  // namespace toolkit
