#pragma once
// Filling the placeholder of a language text ("%d" of "lan_106", "%s" of "lan_108"). The language
// texts are data, so they are never used as printf formats: only the first placeholder is replaced.

#include <string>
#include <string_view>

namespace launcher {

// text with its first occurrence of placeholder replaced by value; unchanged when there is none.
std::string FillPlaceholder(std::string_view text, std::string_view placeholder, std::string_view value);

}  // namespace launcher
