/*
 * Picks a base folder from an absolute variable value or else the home folder; only XdgBaseDir
 * reads the environment.
 */
#include "platform/xdg_dirs.h"

#include <cstdlib>

namespace platform {

std::string XdgBaseDirFrom(const char* value, const char* home, std::string_view under_home) {
  std::string dir;
  if (value != nullptr && value[0] == '/') {
    dir = value;
  } else if (home != nullptr && home[0] == '/') {
    // A home of "/home/u/" with ".cache" gives "/home/u//.cache": only slashes at the end are
    // stripped below.
    dir = std::string(home) + "/" + std::string(under_home);
  } else {
    return std::string();
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string XdgBaseDir(const char* variable, std::string_view under_home) {
  return XdgBaseDirFrom(std::getenv(variable), std::getenv("HOME"), under_home);
}

}  // namespace platform
