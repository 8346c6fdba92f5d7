#pragma once
// Text placed into a JSON document that this program writes.

#include <string>
#include <string_view>

namespace net {

// The text as a JSON string literal, quotes included: quotation marks, backslashes and control
// characters are escaped, and every byte that does not belong to valid UTF-8 becomes U+FFFD, since a
// JSON text must be UTF-8. Whatever the text holds, the result parses.
std::string JsonStringLiteral(std::string_view text);

}  // namespace net
