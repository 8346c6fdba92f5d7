/*
 * Cuts a piece out of a text by widening a half-open range [start, end) from one offset until a
 * boundary stops it. Nothing is kept between calls, and out-of-range offsets are clamped instead
 * of rejected.
 */
#include "toolkit/a11y/text_segments.h"

#include <algorithm>

namespace toolkit::a11y {
namespace {

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\u3000'; }

}  // namespace

Granularity FromBoundary(unsigned boundary) {
  switch (boundary) {
    case 0: return Granularity::kChar;
    case 1:
    case 2: return Granularity::kWord;
    default: return Granularity::kLine;
  }
}

Segment SegmentAt(const std::u32string& text, int offset, Granularity granularity) {
  const int size = static_cast<int>(text.size());
  // An offset equal to the size is already outside: for "abc", 3 and 9 both give an empty segment
  // at 3, and -1 gives one at 0.
  if (offset < 0 || offset >= size) return {{}, std::clamp(offset, 0, size), std::clamp(offset, 0, size)};
  int start = offset, end = offset + 1;
  switch (granularity) {
    case Granularity::kChar: break;
    case Granularity::kWord:
      // White space belongs to no word, so it comes back as a single character.
      if (IsSpace(text[offset])) break;
      while (start > 0 && !IsSpace(text[start - 1])) --start;
      while (end < size && !IsSpace(text[end])) ++end;
      break;
    case Granularity::kSentence:
    case Granularity::kLine:
    case Granularity::kParagraph:
      // A line holds its line feed, as a line of a text view does.
      while (start > 0 && text[start - 1] != U'\n') --start;
      // The scan restarts at offset itself, which may be the line feed. In "ab\ncd", offset 2
      // gives 0 to 3; starting from offset + 1 would run on into "cd".
      end = offset;
      while (end < size && text[end] != U'\n') ++end;
      if (end < size) ++end;
      break;
  }
  return {text.substr(start, end - start), start, end};
}

std::u32string Slice(const std::u32string& text, int start, int end) {
  const int size = static_cast<int>(text.size());
  start = std::clamp(start, 0, size);
  // An end before start becomes start, giving an empty result: start 3, end 1 yields nothing.
  end = end < 0 ? size : std::clamp(end, start, size);
  return text.substr(start, end - start);
}

}  // namespace toolkit::a11y
