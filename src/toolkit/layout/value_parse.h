#pragma once
// The value syntaxes of layout attributes. Parsing is lenient as layouts expect: missing trailing
// numbers count as 0, and nothing here fails on bad input; it yields a defined value instead.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "toolkit/loop/win_types.h"
#include "toolkit/render/image_spec.h"

namespace toolkit {

// Leading blanks and sign, then decimal digits; stops at the first other character; no digits is 0.
// Values beyond the int range are clamped.
int ParseInt(std::string_view text);
// Integers separated by commas; numbers missing at the end count as 0 ("0,27" is 0,27,0,0).
RECT ParseRect(std::string_view text);
SIZE ParseSize(std::string_view text);
// Only "true", in any case, is true.
bool ParseBool(std::string_view text);
// "#AARRGGBB" (the "#" optional). Nothing when no hexadecimal digit follows.
std::optional<std::uint32_t> ParseColor(std::string_view text);

// An image string: either a bare member name or key='value' pairs (file, dest, source, corner, mask);
// unknown keys are ignored, and reading stops at the first pair that is not well formed.
ImageSpec ParseImageString(std::string_view text);

// Calls `apply(name, value)` for each name="value" pair of an attribute list, in order. Reading stops
// at the first pair that is not well formed.
void ForEachListAttribute(std::string_view list,
                          const std::function<void(std::string_view name, std::string_view value)>& apply);

// Whether `text` contains `word` (exact bytes).
inline bool Contains(std::string_view text, std::string_view word) { return text.find(word) != text.npos; }

}  // namespace toolkit
