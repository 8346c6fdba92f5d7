/*
 * Breaks text into lines and shortens lines with an ellipsis, knowing nothing of the font but the
 * advance callback. WrapLines splits at newlines and passes each paragraph to WrapParagraph, which
 * fills lines greedily and remembers the last place where a break is allowed. FitWithEllipsis
 * measures first and turns to CutWithEllipsis only when the line is too wide.
 */
#include "toolkit/render/text_layout.h"

#include <algorithm>

namespace toolkit {

namespace {

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

// Characters that must not start a line.
bool IsClosingPunct(char32_t c) {
  static constexpr std::u32string_view kClosing = U",.;:?!)]}%，。、；：？！）》」』】〉’”…";
  return kClosing.find(c) != std::u32string_view::npos;
}

// Characters that must not end a line.
bool IsOpeningPunct(char32_t c) {
  static constexpr std::u32string_view kOpening = U"([{（《「『【〈‘“";
  return kOpening.find(c) != std::u32string_view::npos;
}

// Two characters that are both outside CJK never break here; breaks after blanks are found by
// WrapParagraph itself.
bool CanBreakBetween(char32_t before, char32_t after) {
  if (!IsCjkChar(before) && !IsCjkChar(after)) return false;
  return !IsClosingPunct(after) && !IsOpeningPunct(before);
}

std::u32string_view TrimTrailingBlanks(std::u32string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Appends at least one line for each paragraph, so an empty one still shows as an empty line.
void WrapParagraph(std::u32string_view para, int width, const AdvanceFn& advance, std::vector<std::u32string>& lines) {
  if (width <= 0 || para.empty()) {
    lines.emplace_back(para);
    return;
  }
  size_t pos = 0;
  while (pos < para.size()) {
    int w = 0;
    size_t i = pos;
    size_t last_break = std::u32string_view::npos;
    while (i < para.size()) {
      const char32_t c = para[i];
      const int adv = advance(c);
      if (IsBlank(c)) {  // blanks may hang past the edge; a line can end after them
        w += adv;
        ++i;
        last_break = i;
        continue;
      }
      // The break before c is noted ahead of the width test, so that c can move to the next line
      // when it is the one that overflows.
      if (i > pos && CanBreakBetween(para[i - 1], c)) last_break = i;
      // The test i > pos admits the first character however wide it is; without it a narrow width
      // would loop forever.
      if (i > pos && w + adv > width) break;
      w += adv;
      ++i;
    }
    if (i == para.size()) {
      lines.emplace_back(TrimTrailingBlanks(para.substr(pos)));
      return;
    }
    // With no break noted, the word is cut at i. At 10 per character and a width of 30, "ab cdef"
    // gives "ab" from the break after the blank, then "cde" cut at i, then "f".
    const size_t end = (last_break != std::u32string_view::npos && last_break > pos) ? last_break : i;
    lines.emplace_back(TrimTrailingBlanks(para.substr(pos, end - pos)));
    pos = end;
    while (pos < para.size() && IsBlank(para[pos])) ++pos;
  }
}

}  // namespace

bool IsCjkChar(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

int LineWidth(std::u32string_view line, const AdvanceFn& advance) {
  int w = 0;
  for (char32_t c : line) w += advance(c);
  return w;
}

std::vector<std::u32string> WrapLines(std::u32string_view text, int width, const AdvanceFn& advance) {
  std::vector<std::u32string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find(U'\n', start);
    // After a final newline start equals the text's size, which substr accepts, and the empty rest
    // becomes the last line.
    std::u32string_view para = text.substr(start, nl == std::u32string_view::npos ? nl : nl - start);
    if (nl != std::u32string_view::npos && !para.empty() && para.back() == U'\r') para.remove_suffix(1);
    WrapParagraph(para, width, advance, lines);
    if (nl == std::u32string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::u32string FitWithEllipsis(std::u32string_view line, int width, const AdvanceFn& advance) {
  if (LineWidth(line, advance) <= width) return std::u32string(line);
  return CutWithEllipsis(line, width, advance);
}

std::u32string CutWithEllipsis(std::u32string_view line, int width, const AdvanceFn& advance) {
  // This is negative when the ellipsis alone is too wide; the loop then stops at once and only the
  // ellipsis is returned.
  const int room = width - advance(kEllipsisChar);
  int w = 0;
  size_t n = 0;
  while (n < line.size()) {
    const int adv = advance(line[n]);
    if (w + adv > room) break;
    w += adv;
    ++n;
  }
  std::u32string out(TrimTrailingBlanks(line.substr(0, n)));
  out.push_back(kEllipsisChar);
  return out;
}

}  // namespace toolkit
