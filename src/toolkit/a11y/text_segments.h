#pragma once
// Pieces of a control's text around an offset, as assistive technologies ask for them (characters,
// words, lines). Offsets count characters (code points). Lines are the text's own lines: the wrapping
// on screen depends on the font and is not reported.

#include <string>

namespace toolkit::a11y {

// AT-SPI 2 granularities (org.a11y.atspi.Text.GetStringAtOffset).
enum class Granularity { kChar = 0, kWord = 1, kSentence = 2, kLine = 3, kParagraph = 4 };
// The same for the older boundary types (GetTextAtOffset): char, word start and end, sentence start
// and end, line start and end.
Granularity FromBoundary(unsigned boundary);

struct Segment {
  std::u32string text;
  int start = 0;
  int end = 0;
};

// The segment holding `offset`; an empty one at the offset when it lies outside the text. Words are
// runs of characters other than white space; sentences are taken as lines.
Segment SegmentAt(const std::u32string& text, int offset, Granularity granularity);

// The characters from start to end (end -1: to the end of the text), clamped to the text.
std::u32string Slice(const std::u32string& text, int start, int end);

}  // namespace toolkit::a11y
