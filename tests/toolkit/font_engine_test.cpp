/*
 * Checks text measuring against whatever fonts the machine has, so expectations compare
 * measurements or set bounds and do not fix pixel widths. The fixture's engine resolves a face,
 * then the tests measure, wrap and fetch glyphs through it.
 */
#include "toolkit/render/font_engine.h"

#include <gtest/gtest.h>

#include "support/require.h"

namespace toolkit {
namespace {

class FontEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_UNLESS(fonts_.Available()) << "no font installed"; }
  FontEngine fonts_;
  FontSpec yahei_{"微软雅黑", 14};
};

TEST_F(FontEngineTest, MissingFaceFallsBackToChineseFace) {
  const std::string family = fonts_.ResolvedFamily(yahei_);
  EXPECT_FALSE(family.empty());
  const int width = fonts_.TextWidth(yahei_, "正在更新...");
  EXPECT_GT(width, 0);
  // A CJK character is drawn by a real glyph, not a "missing" box narrower than an em.
  const GlyphImage& glyph = fonts_.Glyph(yahei_, U'正');
  EXPECT_GT(glyph.width, 0);
  // At size 14 a full-width character should advance nearly a whole em, hence at least 12.
  EXPECT_GE(glyph.advance, 12);
  EXPECT_GT(fonts_.LineHeight(yahei_), 14 - 1);
}

TEST_F(FontEngineTest, WidthGrowsWithSizeAndBold) {
  FontSpec small{"微软雅黑", 12};
  FontSpec large{"微软雅黑", 18};
  // Copies face and size, so weight is the only difference measured below.
  FontSpec bold = small;
  bold.bold = true;
  const std::string text = "Vantiko 更新";
  EXPECT_LT(fonts_.TextWidth(small, text), fonts_.TextWidth(large, text));
  EXPECT_LT(fonts_.LineHeight(small), fonts_.LineHeight(large));
  EXPECT_GT(fonts_.TextWidth(bold, text), fonts_.TextWidth(small, text));
  // An installed face is used as named.
  EXPECT_EQ(fonts_.ResolvedFamily({"DejaVu Sans", 12}), "DejaVu Sans");
}

TEST_F(FontEngineTest, WrappedHeightCountsLines) {
  const int line = fonts_.LineHeight(yahei_);
  const std::string text = "正在更新版本，请稍候。下载完成后将自动安装。";
  const int one_line = fonts_.TextWidth(yahei_, text);
  // The width is exactly that of the text, so a line that just fits must not wrap.
  EXPECT_EQ(fonts_.WrappedHeight(yahei_, text, one_line), line);
  EXPECT_GE(fonts_.WrappedHeight(yahei_, text, one_line / 2), 2 * line);
  // At 1000 pixels only the newlines break the text; the empty text below has no lines and so
  // height 0.
  EXPECT_EQ(fonts_.WrappedHeight(yahei_, "a\nb\nc", 1000), 3 * line);
  EXPECT_EQ(fonts_.WrappedHeight(yahei_, "", 1000), 0);
  for (const auto& l : fonts_.Wrap(yahei_, text, 100)) {
    EXPECT_LE(LineWidth(l, fonts_.AdvanceOf(yahei_)), 100);
  }
}

TEST_F(FontEngineTest, InvalidUtf8MeasuresAsReplacementCharacter) {
  // The literals are split because a hex escape would take the following b as another digit. EF BF
  // BD is U+FFFD in UTF-8.
  EXPECT_EQ(fonts_.TextWidth(yahei_,
                             "a\xFF"
                             "b"),
            fonts_.TextWidth(yahei_,
                             "a\xEF\xBF\xBD"
                             "b"));
  EXPECT_GT(fonts_.Glyph(yahei_, 0xFFFD).advance, 0);
  // Control characters take no room; absurd sizes are bounded.
  EXPECT_EQ(fonts_.TextWidth(yahei_, "\x01\x02"), 0);
  // Size 0 measures as 12, and sizes above 512 as 512.
  EXPECT_EQ(fonts_.LineHeight({"微软雅黑", 0}), fonts_.LineHeight({"微软雅黑", 12}));
  EXPECT_EQ(fonts_.LineHeight({"x", 1 << 30}), fonts_.LineHeight({"x", 512}));
}

}  // namespace
}  // namespace toolkit
