#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stats {

// The PRETTY_NAME value of an os-release text (the last assignment counts; quotes and backslash
// escapes removed), or nothing when it has none.
std::optional<std::string> PrettyNameFromOsRelease(std::string_view text);

// The PRETTY_NAME of the os-release file at path; "未知操作系统" when it cannot be read or has none.
std::string OsNameFromOsRelease(const std::string& path);

}  // namespace stats
