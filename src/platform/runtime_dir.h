#pragma once
// The per-user runtime folder that holds the instance lock and the copy-data sockets.

#include <optional>
#include <string>

namespace platform {

// $XDG_RUNTIME_DIR when set, a folder owned by the user and not writable by others; otherwise
// /tmp/vantiko-<uid>, created with mode 0700. A folder owned by another user, or one that other users
// can write, is refused: std::nullopt. No trailing "/".
std::optional<std::string> RuntimeDir();

// The same choice with the variable's value (null when unset) and the fallback folder given.
std::optional<std::string> RuntimeDirFrom(const char* xdg_runtime_dir, const std::string& fallback);

}  // namespace platform
