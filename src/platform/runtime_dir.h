#pragma once
// The per-user runtime folder that holds the instance lock and the copy-data sockets.

#include <optional>
#include <string>

namespace platform {

// The first usable of $XDG_RUNTIME_DIR, /tmp/vantiko-<uid> and <cache folder>/run (see cache_dir.h),
// the last two created with mode 0700. Usable means a real folder of this user that others cannot
// write: a folder squatted by another user is passed over, so it can never switch the single instance
// off. Nothing when none is usable. No trailing "/".
std::optional<std::string> RuntimeDir();

// The same choice with the variable's value (null when unset) and the two fallback folders given.
std::optional<std::string> RuntimeDirFrom(const char* xdg_runtime_dir, const std::string& shared_fallback,
                                          const std::optional<std::string>& cache_dir);

}  // namespace platform
