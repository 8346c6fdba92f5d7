#pragma once

#include <string>

namespace launcher {

// True when the release's VersionCode is newer than this launcher's own file version.
bool IsNewerThanThisLauncher(const std::string& version_code);

}  // namespace launcher
