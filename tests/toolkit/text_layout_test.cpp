#include "toolkit/render/text_layout.h"

#include <gtest/gtest.h>

#include "toolkit/render/utf8_text.h"

namespace toolkit {
namespace {

// Every character 10 pixels wide, except the ellipsis (6) and line breaks (0).
int FixedAdvance(char32_t c) {
  if (c == U'\n' || c == U'\r') return 0;
  return c == kEllipsisChar ? 6 : 10;
}

std::vector<std::string> Wrap(std::string_view utf8, int width) {
  std::vector<std::string> out;
  for (const auto& line : WrapLines(DecodeUtf8(utf8), width, FixedAdvance)) out.push_back(EncodeUtf8(line));
  return out;
}

TEST(Utf8TextTest, InvalidSequencesBecomeOneReplacementEach) {
  struct Case {
    std::string_view in;
    std::u32string out;
  } cases[] = {
      {"abc", U"abc"},
      {"\xE6\xAD\xA3\xE5\x9C\xA8", U"正在"},
      {"a\xFF"
       "b",
       U"a\uFFFDb"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE6\xAD", U"\uFFFD"},                            // cut short at the end
      {"\xE6\xAD"
       "x",
       U"\uFFFDx"},  // cut short before ASCII
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
  }
  EXPECT_EQ(EncodeUtf8(U"正在\U0001F600"), "正在\xF0\x9F\x98\x80");
  EXPECT_EQ(EncodeUtf8(std::u32string(1, char32_t{0xD800})), "\xEF\xBF\xBD");
}

TEST(TextLayoutTest, WrapsAtBlanksCjkAndNewlines) {
  struct Case {
    std::string_view text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 100, {}},
      {"hello world", 100, {"hello", "world"}},  // 110 > 100: breaks at the blank, blank dropped
      {"hello world", 110, {"hello world"}},
      {"hi  there you", 60, {"hi", "there", "you"}},
      {"abcdefghij", 40, {"abcd", "efgh", "ij"}},  // a word wider than the line is cut
      {"正在更新版本", 40, {"正在更新", "版本"}},
      {"正在更新。版本", 40, {"正在更", "新。版本"}},  // "。" does not start a line
      {"ab正在", 30, {"ab正", "在"}},
      {"a\nb", 100, {"a", "b"}},
      {"a\r\nb\n", 100, {"a", "b", ""}},
      {"a b c", 0, {"a b c"}},      // no width: explicit breaks only
      {"abc", 5, {"a", "b", "c"}},  // never less than one character per line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Wrap(c.text, c.width), c.lines) << c.text << " @" << c.width;
  }
}

TEST(TextLayoutTest, EllipsisCutsSoTextAndEllipsisFit) {
  struct Case {
    std::u32string_view text;
    int width;
    std::u32string out;
  } cases[] = {
      {U"abcdef", 60, U"abcdef"},
      {U"abcdef", 59, U"abcde…"},  // 53 pixels left before the 6-pixel ellipsis: five characters
      {U"ab cdef", 36, U"ab…"},    // trailing blank before the ellipsis dropped
      {U"abcdef", 3, U"…"},
      {U"", 0, U""},
  };
  for (const auto& c : cases) {
    const auto fitted = FitWithEllipsis(c.text, c.width, FixedAdvance);
    EXPECT_EQ(fitted, c.out) << EncodeUtf8(c.text) << " @" << c.width;
    if (c.width >= 6) {
      EXPECT_LE(LineWidth(fitted, FixedAdvance), c.width);
    }
  }
}

}  // namespace
}  // namespace toolkit
