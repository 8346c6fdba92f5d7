/*
 * Draws into small in-memory bitmaps and checks single pixels, so a wrong edge or blend shows as a
 * wrong colour at a known place. The image tests use flat colours for exact comparison, and the
 * cache test counts how often its loader is called. Glyph shapes depend on the installed font, so
 * the text tests reduce each drawing to the box around its ink and compare that box with limits
 * instead of exact pixels.
 */
#include "toolkit/render/painter.h"

#include <gtest/gtest.h>

#include "support/require.h"
#include "toolkit/render/png_codec.h"

namespace toolkit {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                        kBlack = 0xFF000000, kMagenta = 0xFFFF00FF;

// 9 x 9: a 3-pixel border of red with a green pixel in each corner's outermost position, blue middle.
Bitmap GridImage() {
  Bitmap b(9, 9, kRed);
  for (int y = 3; y < 6; ++y)
    for (int x = 3; x < 6; ++x) b.Set(x, y, kBlue);
  b.Set(0, 0, kGreen);
  b.Set(8, 8, kGreen);
  b.Set(1, 0, kWhite);  // must stay one pixel wide: corners are not scaled
  return b;
}

TEST(PainterTest, NineGridKeepsCornersAndStretchesMiddle) {
  Bitmap target(30, 20, kBlack);
  Painter painter(target);
  const Bitmap image = GridImage();
  // The middle of 3 x 3 source pixels becomes 24 x 14, at x 3 to 26 and y 3 to 16; the points
  // checked for blue include its first and last pixel.
  painter.DrawBitmap(image, RECT{0, 0, 30, 20}, RECT{}, RECT{3, 3, 3, 3});
  EXPECT_EQ(target.At(0, 0), kGreen);
  EXPECT_EQ(target.At(1, 0), kWhite);
  EXPECT_EQ(target.At(2, 0), kRed);
  EXPECT_EQ(target.At(29, 19), kGreen);
  EXPECT_EQ(target.At(28, 19), kRed);
  for (auto [x, y] : {std::pair{3, 3}, {15, 10}, {26, 16}}) EXPECT_EQ(target.At(x, y), kBlue) << x << "," << y;
  EXPECT_EQ(target.At(15, 1), kRed);  // top edge stretched along x only
}

TEST(PainterTest, SourceRectangleAndSmoothScaling) {
  Bitmap image(2, 1, kRed);
  image.Set(1, 0, kGreen);
  Bitmap target(8, 4, kBlack);
  Painter painter(target);
  // Scaling must stay inside the source rectangle: blending in the red pixel next to it would
  // spoil the exact green.
  painter.DrawBitmap(image, RECT{0, 0, 4, 4}, RECT{1, 0, 2, 1});
  EXPECT_EQ(target.At(0, 0), kGreen);
  EXPECT_EQ(target.At(3, 3), kGreen);
  EXPECT_EQ(target.At(4, 0), kBlack);

  Bitmap gradient(2, 1, kBlack);
  gradient.Set(1, 0, kWhite);
  Bitmap wide(8, 1, 0);
  Painter(wide).DrawBitmap(gradient, RECT{0, 0, 8, 1}, RECT{});
  for (int x = 1; x < 8; ++x) EXPECT_GE(wide.At(x, 0) & 0xFF, wide.At(x - 1, 0) & 0xFF);
  EXPECT_EQ(wide.At(0, 0), kBlack);
  EXPECT_EQ(wide.At(7, 0), kWhite);
  EXPECT_GT(wide.At(4, 0) & 0xFF, 0x20u);
  EXPECT_LT(wide.At(3, 0) & 0xFF, 0xE0u);
}

TEST(PainterTest, AlphaBlendsOverWhatIsThere) {
  Bitmap target(2, 1, kBlack);
  Painter painter(target);
  // Fill colours are not premultiplied: half-transparent white over black gives grey 0x80 with
  // full alpha, and alpha 0 leaves the pixel alone whatever its colour bits.
  painter.FillRect(RECT{0, 0, 1, 1}, 0x80FFFFFF);
  painter.FillRect(RECT{1, 0, 2, 1}, 0x00FFFFFF);
  const std::uint32_t grey = target.At(0, 0);
  EXPECT_EQ(grey >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>(grey & 0xFF), 0x80, 1);
  EXPECT_EQ(target.At(1, 0), kBlack);
}

TEST(PainterTest, ClipStack) {
  Bitmap target(10, 10, kBlack);
  Painter painter(target);
  painter.Save();
  painter.ClipTo(RECT{2, 2, 5, 5});
  EXPECT_EQ(painter.ClipRect(), (RECT{2, 2, 5, 5}));
  // Right and bottom edges are exclusive, so the fill is cut to pixels 2 to 4: (4, 4) turns red
  // and (5, 5) stays black.
  painter.FillRect(RECT{-5, -5, 50, 50}, kRed);
  painter.Restore();
  painter.Restore();  // unmatched: harmless
  // Shows that the clip is gone after the extra Restore(), while the part beyond the 10 x 10
  // target is cut off.
  painter.FillRect(RECT{9, 9, 20, 20}, kBlue);
  painter.FillRect(RECT{-3, -3, -1, -1}, kBlue);
  EXPECT_EQ(target.At(1, 1), kBlack);
  EXPECT_EQ(target.At(2, 2), kRed);
  EXPECT_EQ(target.At(4, 4), kRed);
  EXPECT_EQ(target.At(5, 5), kBlack);
  EXPECT_EQ(target.At(9, 9), kBlue);
}

TEST(PainterTest, ImagesFromCacheWithMaskDestAndMissingFiles) {
  Bitmap icon(4, 4, kRed);
  icon.Set(0, 0, kMagenta);
  int loads = 0;
  // Two ways to fail: a missing file makes the loader return false, while a broken one loads but
  // does not decode.
  ImageCache images([&](const std::string& name, std::string& bytes) {
    ++loads;
    if (name == "icon.png") bytes = EncodePng(icon);
    if (name == "broken.png") bytes = "not a png";
    return name != "missing.png";
  });
  Bitmap target(20, 20, kBlack);
  Painter painter(target);
  const RECT control{4, 4, 20, 20};
  painter.DrawImage(images, control, {"icon.png", RECT{0, 0, 4, 4}, {}, {}, kMagenta, true});
  EXPECT_EQ(target.At(4, 4), kBlack);  // masked pixel stays transparent
  EXPECT_EQ(target.At(5, 4), kRed);
  EXPECT_EQ(target.At(8, 8), kBlack);  // dest limited to 4 x 4 from the control's corner
  painter.DrawImage(images, control, {"missing.png"});
  painter.DrawImage(images, control, {"broken.png"});
  painter.DrawImage(images, control, {"missing.png"});
  // Four draws so far with three names: the second request for missing.png does not reach the
  // loader.
  EXPECT_EQ(loads, 3);                               // misses are remembered
  // The cached icon was first drawn with the mask; this draw must still show its magenta pixel,
  // enlarged to 4 x 4 in the 16 x 16 control.
  painter.DrawImage(images, control, {"icon.png"});  // unmasked: the whole control
  EXPECT_EQ(target.At(4, 4), kMagenta);
  EXPECT_EQ(target.At(19, 19), kRed);
}

// Bounding box of pixels that differ from the background.
RECT InkBox(const Bitmap& b, std::uint32_t background) {
  // Starts inside out, so the first ink pixel sets all four sides; without ink it stays that way,
  // with right and bottom at 0. Both of these are exclusive, hence the + 1 below.
  RECT box{b.width(), b.height(), 0, 0};
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x)
      if (b.At(x, y) != background)
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
  return box;
}

class PainterTextTest : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_UNLESS(fonts_.Available()) << "no font installed"; }
  RECT Draw(const RECT& rect, std::string_view text, const TextFormat& format, std::uint32_t background = kWhite) {
    Bitmap target(200, 100, background);
    Painter painter(target);
    painter.DrawText(fonts_, rect, font_, text, 0xFF111111, format);
    return InkBox(target, background);
  }
  FontEngine fonts_;
  FontSpec font_{"微软雅黑", 18};
};

TEST_F(PainterTextTest, AlignmentPlacesInk) {
  const RECT rect{10, 10, 190, 90};
  struct Case {
    HAlign h;
    VAlign v;
  } cases[] = {{HAlign::kLeft, VAlign::kTop},
               {HAlign::kCenter, VAlign::kCenter},
               {HAlign::kRight, VAlign::kBottom},
               {HAlign::kLeft, VAlign::kBottom}};
  for (const auto& c : cases) {
    // The rectangle's centre is (100, 50); the limits below leave room for the blank margin around
    // glyphs.
    const RECT ink = Draw(rect, "正在更新", {c.h, c.v});
    ASSERT_FALSE(IsEmptyRect(ink));
    const int mid_x = (ink.left + ink.right) / 2, mid_y = (ink.top + ink.bottom) / 2;
    if (c.h == HAlign::kLeft) {
      EXPECT_LT(ink.left, 14);
    }
    if (c.h == HAlign::kCenter) {
      EXPECT_NEAR(mid_x, 100, 3);
    }
    if (c.h == HAlign::kRight) {
      EXPECT_GT(ink.right, 185);
    }
    if (c.v == VAlign::kTop) {
      EXPECT_LT(ink.top, 16);
    }
    if (c.v == VAlign::kCenter) {
      EXPECT_NEAR(mid_y, 50, 4);
    }
    if (c.v == VAlign::kBottom) {
      EXPECT_GT(ink.bottom, 82);
    }
  }
}

TEST_F(PainterTextTest, WrappingEllipsisAndClipping) {
  const std::string text = "正在更新版本，请稍候。下载完成后将自动安装。";
  const int line = fonts_.LineHeight(font_);
  const RECT narrow{0, 0, 100, 100};
  const RECT wrapped = Draw(narrow, text, {HAlign::kLeft, VAlign::kTop, false});
  EXPECT_GT(wrapped.bottom, 2 * line);
  EXPECT_LE(wrapped.right, 100);

  const RECT single = Draw(narrow, text, {HAlign::kLeft, VAlign::kTop, true});
  EXPECT_LE(single.bottom, line);
  // The rectangle is 10 pixels high and the font size is 18, so the text does not fit and its ink
  // must be cut at the edges.
  const RECT small{20, 20, 80, 30};
  const RECT clipped = Draw(small, text, {HAlign::kLeft, VAlign::kTop, false, true});
  EXPECT_GE(clipped.left, small.left);
  EXPECT_GE(clipped.top, small.top);
  EXPECT_LE(clipped.right, small.right);
  EXPECT_LE(clipped.bottom, small.bottom);

  // The ellipsis version ends in "…": its ink reaches no farther than the cut text plus the dots.
  const RECT ellipsis = Draw(RECT{0, 0, 90, 40}, text, {HAlign::kLeft, VAlign::kTop, true, true});
  EXPECT_LE(ellipsis.right, 90);
  // The bytes 0xFF and 0xFE cannot occur in UTF-8; the text must still leave some ink instead of
  // being dropped.
  EXPECT_FALSE(IsEmptyRect(Draw(RECT{0, 0, 90, 40}, "a\xFF\xFE", {})));
}

}  // namespace
}  // namespace toolkit
