#pragma once
// The user's private cache folder: what the program keeps between runs that can be made again.

#include <optional>
#include <string>

namespace platform {

// $XDG_CACHE_HOME/vantiko, else $HOME/.cache/vantiko, created with mode 0700 together with its missing
// parents; no trailing "/". Nothing when no base is set, or when the folder cannot be made or is not
// private (another user owns it, others can write it, or it is a link): what another account can put
// or change there must not be read back.
std::optional<std::string> CacheDir();

// The same choice with the variables' values given (null when unset).
std::optional<std::string> CacheDirFrom(const char* xdg_cache_home, const char* home);

}  // namespace platform
