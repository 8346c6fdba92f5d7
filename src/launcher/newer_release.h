#pragma once
// What the launcher holds a release to: newer than itself, offered to this machine, and in a build with
// keys, a signed statement within the bounds of now and the release floor (install/release_floor.h).

#include <string>

#include "install/installer_gate.h"
#include "net/release_statement.h"
#include "net/version_info.h"

namespace launcher {

// True when the release's VersionCode is newer than this launcher's own file version.
bool IsNewerThanThisLauncher(const std::string& version_code);

// True when the release is to be offered on this machine: newer than this launcher, and forced or
// within its staged rollout for the machine's bucket (launcher/rollout.h).
bool IsOfferedToThisMachine(const net::VersionInfo& release, int rollout_bucket);

// What the answer announced of the installer, as the gate reads it.
install::AnnouncedInstaller AnnouncedOf(const net::VersionInfo& version);

// The bounds of a statement now: the clock, and the kept release floor at floor_path or this
// launcher's own VersionCode, whichever is higher.
net::StatementBounds CurrentBounds(const std::string& floor_path);

}  // namespace launcher
