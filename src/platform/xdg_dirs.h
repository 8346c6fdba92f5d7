#pragma once
// The user's base folders by the freedesktop base-directory rules ($XDG_CACHE_HOME, $XDG_DATA_HOME,
// $XDG_STATE_HOME, ...).

#include <string>
#include <string_view>

namespace platform {

// The base folder given by a variable's value, else $HOME/<under_home>; no trailing "/". The rules
// ignore a relative value, as if it were not set; a relative home counts as none. Empty when neither
// names a folder. Nothing is made.
std::string XdgBaseDirFrom(const char* value, const char* home, std::string_view under_home);

// The same with the values of the variable and HOME.
std::string XdgBaseDir(const char* variable, std::string_view under_home);

}  // namespace platform
