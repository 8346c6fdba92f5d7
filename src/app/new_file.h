#pragma once
// Creating a file whole or not at all, and never over an existing one.

#include <string>
#include <string_view>

namespace app {

// Writes content to a temporary file in the same folder, then moves it to path unless something exists
// there by then, in which case that stays untouched. True when the file was placed; the temporary file
// never stays behind.
bool PublishNewFile(const std::string& path, std::string_view content);

}  // namespace app
