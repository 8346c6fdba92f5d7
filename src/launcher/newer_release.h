#pragma once

#include <string>

#include "net/version_info.h"

namespace launcher {

// True when the release's VersionCode is newer than this launcher's own file version.
bool IsNewerThanThisLauncher(const std::string& version_code);

// True when the release is to be offered on this machine: newer than this launcher, and forced or
// within its staged rollout for the machine's bucket (launcher/rollout.h).
bool IsOfferedToThisMachine(const VersionInfo& release, int rollout_bucket);

}  // namespace launcher
