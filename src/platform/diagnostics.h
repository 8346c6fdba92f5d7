#pragma once
// The debugger-output lines of the launcher: one line each on standard error.

#include <string_view>

namespace platform {

// Writes text to standard error as one line; a final "\r\n" (or "\n") becomes "\n", and a text
// without a line end gets one, so lines never run together.
void OutputDebugString(std::string_view text);

}  // namespace platform
