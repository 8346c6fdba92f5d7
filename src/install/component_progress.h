#pragma once
// The installer's component progress text (sParam of a Style 4 message): "v:" followed by the finished
// steps, "/", the total steps, and from "[" on the text shown to the user, e.g. "v:3/10[net driver]".

#include <optional>
#include <string>
#include <string_view>

namespace install {

struct ComponentProgress {
  int value;          // finished × 90 / total + 10, truncated: the bar moves between 10 and 100
  std::string shown;  // from "[" to the end, brackets included
};

// Nothing when the text is shorter than 2 characters, holds no "v:", lacks any of "/", "[" and "]"
// after its first two characters (which are dropped as the prefix, wherever "v:" stands), has 0
// finished or total steps, or gives a value below 0 or beyond the int range.
std::optional<ComponentProgress> ParseComponentProgress(std::string_view text);

}  // namespace install
