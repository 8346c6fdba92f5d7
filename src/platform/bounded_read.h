#pragma once
// Reading a file or descriptor whole, but never more than a caller's bound.

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// Reads from the descriptor's position until its end or until max_bytes were read, whichever comes
// first. Nothing when a read fails (a non-blocking descriptor with no data counts as failed).
std::optional<std::string> ReadUpTo(int fd, size_t max_bytes);

// The same from the start of the file at path, opened read-only and non-blocking, so that a FIFO or
// device in its place cannot hang the caller. Nothing when it cannot be opened or read.
std::optional<std::string> ReadFileUpTo(const std::string& path, size_t max_bytes);

}  // namespace platform
