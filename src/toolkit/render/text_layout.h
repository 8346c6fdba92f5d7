#pragma once
// Line breaking and ellipsis fitting over code points. Pure functions of the text and the advance
// of each character, so they are tested without any font.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// Advance width in pixels of one character in the font being laid out.
using AdvanceFn = std::function<int(char32_t)>;

inline constexpr char32_t kEllipsisChar = 0x2026;  // "…"

int LineWidth(std::u32string_view line, const AdvanceFn& advance);

// Breaks text into lines no wider than `width`: at "\n" always ("\r\n" counts as one break), after
// blanks, and between two characters where either is CJK (but not before closing or after opening
// punctuation). A word wider than the line is cut between characters; every line holds at least one
// character, so the result is finite for any width. Blanks at a soft break are dropped. A width of
// 0 or less wraps only at "\n". Empty text gives no lines; a final "\n" gives a final empty line.
std::vector<std::u32string> WrapLines(std::u32string_view text, int width, const AdvanceFn& advance);

// The line itself when it fits in `width`; otherwise its longest prefix (trailing blanks dropped)
// that still fits together with "…", followed by "…". When not even "…" fits, "…" alone.
std::u32string FitWithEllipsis(std::u32string_view line, int width, const AdvanceFn& advance);
// Always ends the line in "…": its longest prefix that fits together with "…" (a line whose
// continuation is hidden).
std::u32string CutWithEllipsis(std::u32string_view line, int width, const AdvanceFn& advance);

bool IsCjkChar(char32_t c);

}  // namespace toolkit
