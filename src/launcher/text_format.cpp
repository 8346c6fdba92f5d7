/*
 * Fills one placeholder by plain substring search.
 */
#include "launcher/text_format.h"

namespace launcher {

std::string FillPlaceholder(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string result(text);
  // An empty placeholder matches at 0, which prepends value.
  if (size_t at = result.find(placeholder); at != std::string::npos) result.replace(at, placeholder.size(), value);
  return result;
}

}  // namespace launcher
