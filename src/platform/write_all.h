#pragma once

#include <string_view>

namespace platform {

// Writes all bytes to the descriptor, going on after short writes and interrupted calls. False on
// the first real failure.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace platform
