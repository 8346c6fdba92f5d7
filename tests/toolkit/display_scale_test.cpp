// Drawing for high-density screens: the factor the desktop asks for, and what a painter draws at it.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "fake_measurer.h"
#include "support/require.h"
#include "toolkit/render/painter.h"
#include "toolkit/render/png_codec.h"
#include "toolkit/render/scaled_text_measurer.h"
#include "toolkit/window/display_scale.h"

namespace toolkit {
namespace {

TEST(DisplayScaleTest, FactorFromGdkScaleElseXftDpi) {
  using Opt = std::optional<std::string_view>;
  struct Case {
    Opt gdk_scale, dpi;
    int scale;
  } cases[] = {
      {std::nullopt, std::nullopt, 1},  // nothing known
      {"2", std::nullopt, 2},
      {"2", "96", 2},  // GDK_SCALE wins over Xft.dpi
      {"1", "192", 1},
      {" 3 ", std::nullopt, 3},
      {"0", "192", 2},
      {"-2", "192", 2},
      {"2.5", "96", 1},
      {"two", std::nullopt, 1},  // not a scale
      {"", "144", 2},            // 1.5 rounds up
      {std::nullopt, "96", 1},
      {std::nullopt, "120", 1},
      {std::nullopt, "192", 2},
      {std::nullopt, "143.9", 1},
      {std::nullopt, "288", 3},
      {std::nullopt, "48", 1},  // at least 1
      {std::nullopt, "0", 1},
      {std::nullopt, "-96", 1},
      {std::nullopt, "dpi", 1},
      {std::nullopt, "nan", 1},
      {"1000000", std::nullopt, kMaxScale},
      {std::nullopt, "1e9", 1},
      {std::nullopt, "96000", kMaxScale},
      {"99999999999999999999", "192", 2},  // out of range: not a number
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleFactor(c.gdk_scale, c.dpi), c.scale)
        << (c.gdk_scale ? *c.gdk_scale : "(unset)") << " / " << (c.dpi ? *c.dpi : "(unset)");

  EXPECT_EQ(XftDpiResource("Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n"), "192");
  EXPECT_EQ(XftDpiResource("*background: grey\nXft.dpi: 144.0"), "144.0");
  EXPECT_EQ(XftDpiResource("Xft.dpiX:\t192\nMyXft.dpi: 192\n"), std::nullopt);
  EXPECT_EQ(XftDpiResource(""), std::nullopt);
}

TEST(DisplayScaleTest, PicturesForTheScaleAreNamedBesideThePlainOnes) {
  EXPECT_EQ(ScaledImageName("WndUpdate\\bk.png", 2), "WndUpdate\\bk@2x.png");
  EXPECT_EQ(ScaledImageName("a.b/scrollbar.png", 3), "a.b/scrollbar@3x.png");
  EXPECT_EQ(ScaledImageName("dir.x/noext", 2), "dir.x/noext@2x");
  EXPECT_EQ(ScaledImageName("MsgBox/bk.png", 1), "MsgBox/bk.png");
}

TEST(DisplayScaleTest, MeasuresHoldTheTextDrawnAtTheScale) {
  test_text::FakeMeasurer base;  // 10 pixels a character, lines of size + 2
  const FontSpec font{"", 12};
  ScaledTextMeasurer same(base, 1);
  EXPECT_EQ(same.LineHeight(font), 14);
  EXPECT_EQ(same.WrappedHeight(font, "abcdef", 30), base.WrappedHeight(font, "abcdef", 30));
  ScaledTextMeasurer twice(base, 2);
  EXPECT_EQ(twice.LineHeight(font), 13) << "26 pixels of a 24-pixel font: 13 units";
  EXPECT_EQ(twice.TextWidth(font, "abc"), 15) << "the fake's 10 pixels a character at any size";
  // 60 units wrap at 120 pixels: 12 characters a line, so 13 characters are 2 lines of 26 pixels.
  EXPECT_EQ(twice.WrappedHeight(font, "abcdefghijkl", 60), 13);
  EXPECT_EQ(twice.WrappedHeight(font, "abcdefghijklm", 60), 26);
  ScaledTextMeasurer thrice(base, 3);
  EXPECT_EQ(thrice.LineHeight(FontSpec{"", 13}), 14) << "41 pixels round up to 14 units";
}

constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

TEST(DisplayScaleTest, PainterTakesThePictureForItsScaleAndElseStretches) {
  // A 4 x 2 picture of two 2 x 2 states (red | blue), and the same drawn for scale 2 with a one-pixel
  // white line down the middle of each state that the plain one cannot have.
  Bitmap plain(4, 2, kRed);
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x) plain.Set(x, y, kBlue);
  Bitmap sharp(8, 4, kRed);
  for (int y = 0; y < 4; ++y) {
    for (int x = 4; x < 8; ++x) sharp.Set(x, y, kBlue);
    sharp.Set(5, y, 0xFFFFFFFF);
  }
  ImageCache with_2x([&](const std::string& name, std::string& bytes) {
    if (name == "s.png") bytes = EncodePng(plain);
    if (name == "s@2x.png") bytes = EncodePng(sharp);
    return !bytes.empty();
  });
  ImageCache plain_only([&](const std::string& name, std::string& bytes) {
    if (name == "s.png") bytes = EncodePng(plain);
    return !bytes.empty();
  });

  // The second state (source 2,0,4,2) over a 2 x 2 control at (1, 1): 4 x 4 pixels from (2, 2).
  const ImageSpec blue_state{"s.png", {}, {2, 0, 4, 2}, {}, 0, false};
  Bitmap frame(8, 8, kBlack);
  Painter(frame, 2).DrawImage(with_2x, RECT{1, 1, 3, 3}, blue_state);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(frame.At(x, y), inside ? sharp.At(x + 2, y - 2) : kBlack) << x << "," << y;
    }

  Bitmap stretched(8, 8, kBlack);
  Painter(stretched, 2).DrawImage(plain_only, RECT{1, 1, 3, 3}, blue_state);
  EXPECT_EQ(stretched.At(2, 2), kBlue);
  EXPECT_EQ(stretched.At(5, 5), kBlue);
  EXPECT_EQ(stretched.At(6, 6), kBlack);
}

TEST(DisplayScaleTest, NineGridBordersAndFillsScale) {
  // Borders of 1 unit: 2 pixels at scale 2 from a picture for scale 1 (stretched), and 1:1 from a
  // picture for scale 2.
  EXPECT_EQ(NineGrid({0, 0, 20, 20}, {0, 0, 3, 3}, {1, 1, 1, 1}, 2, 1).front(), (GridPart{{0, 0, 2, 2}, {0, 0, 1, 1}}));
  EXPECT_EQ(NineGrid({0, 0, 20, 20}, {0, 0, 6, 6}, {2, 2, 2, 2}, 2, 2).front(), (GridPart{{0, 0, 2, 2}, {0, 0, 2, 2}}));

  Bitmap frame(10, 10, kBlack);
  Painter painter(frame, 2);
  painter.ClipTo(RECT{1, 1, 4, 4});
  EXPECT_EQ(painter.ClipRect(), (RECT{1, 1, 4, 4}));
  painter.FillRect(RECT{-1, -1, 9, 9}, kRed);
  EXPECT_EQ(frame.At(1, 1), kBlack);
  EXPECT_EQ(frame.At(2, 2), kRed);
  EXPECT_EQ(frame.At(7, 7), kRed);
  EXPECT_EQ(frame.At(8, 8), kBlack);
}

TEST(DisplayScaleTest, TextIsDrawnInTheLargerFont) {
  FontEngine fonts;
  SKIP_UNLESS(fonts.Available()) << "no font installed";
  const TextFormat wrapped{HAlign::kCenter, VAlign::kCenter, false};
  const std::string text = "正在更新版本，请稍候。下载完成后将自动安装。";
  Bitmap scaled(240, 120, 0);
  Painter(scaled, 2).DrawText(fonts, RECT{10, 5, 110, 55}, FontSpec{"微软雅黑", 14}, text, kBlack, wrapped);
  // The same as text laid out in pixels in the font of twice the size: glyphs rendered at that size.
  Bitmap direct(240, 120, 0);
  Painter(direct).DrawText(fonts, RECT{20, 10, 220, 110}, FontSpec{"微软雅黑", 28}, text, kBlack, wrapped);
  EXPECT_TRUE(std::equal(scaled.data(), scaled.data() + 240 * 120, direct.data()));
}

}  // namespace
}  // namespace toolkit
