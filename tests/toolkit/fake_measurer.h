#pragma once
// A text measurer with simple, predictable numbers: every character is 10 pixels wide, a line is the
// font size plus 2 pixels high, and wrapping breaks at whole characters.

#include <string_view>

#include "toolkit/layout/text_measure.h"

namespace test_text {

class FakeMeasurer : public toolkit::ITextMeasurer {
 public:
  static int Chars(std::string_view utf8) {
    int n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  }
  int LineHeight(const toolkit::FontSpec& font) override { return font.size + 2; }
  int TextWidth(const toolkit::FontSpec&, std::string_view utf8) override { return 10 * Chars(utf8); }
  int WrappedHeight(const toolkit::FontSpec& font, std::string_view utf8, int width) override {
    int per_line = width >= 10 ? width / 10 : 1;
    int lines = (Chars(utf8) + per_line - 1) / per_line;
    return (lines > 0 ? lines : 1) * LineHeight(font);
  }
};

}  // namespace test_text
