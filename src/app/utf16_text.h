#pragma once
// UTF-8 to UTF-16 without allocating, for the strings of a crash dump.

#include <cstddef>
#include <string_view>

namespace app {

// Converts text into at most capacity units of out and returns how many were written. A byte that does
// not start a valid sequence (overlong, surrogate, beyond U+10FFFF, cut short) becomes U+FFFD; a
// character that would not fit whole ends the conversion. Async-signal-safe.
size_t Utf8ToUtf16(std::string_view text, char16_t* out, size_t capacity);

}  // namespace app
