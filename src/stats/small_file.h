#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace stats {

// The first max_bytes of a file (probes read small system files only); nothing when it cannot be read.
std::optional<std::string> ReadFileHead(const std::string& path, size_t max_bytes);

}  // namespace stats
