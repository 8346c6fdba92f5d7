/*
 * Judges a release by version and rollout, and gathers what its signed statement is checked with:
 * the announced fields and the current bounds. This launcher's own file version counts twice, as
 * the version to beat and as the least value of the floor.
 */
#include "launcher/newer_release.h"

#include <algorithm>
#include <chrono>

#include "install/release_floor.h"
#include "launcher/rollout.h"
#include "net/version_check.h"
#include "platform/diagnostics.h"
#include "stats/system_identity.h"

namespace launcher {

bool IsNewerThanThisLauncher(const std::string& version_code) {
  return net::IsNewerVersion(version_code, stats::GetFileVersion());
}

bool IsOfferedToThisMachine(const net::VersionInfo& release, int rollout_bucket) {
  if (!IsNewerThanThisLauncher(release.VersionCode)) return false;
  // Reached only by a newer release, so forcing one never offers an older or equal version.
  if (IsOfferedByRollout(release.RolloutPercent, release.IsForced, rollout_bucket)) return true;
  platform::WriteDiagnosticLine("release " + release.VersionCode + " is rolled out to " +
                                std::to_string(release.RolloutPercent) + " % of machines, not yet to this one\n");
  return false;
}

install::AnnouncedInstaller AnnouncedOf(const net::VersionInfo& version) {
  // The forced flag becomes the text "1" or "0".
  return {version.HashCode, version.Signature, version.VersionCode, version.Size, version.IsForced ? "1" : "0",
          version.Expires};
}

net::StatementBounds CurrentBounds(const std::string& floor_path) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // With a kept floor of 7 and an own version code of 5, the lowest version is 7.
  return {std::chrono::duration_cast<std::chrono::seconds>(now).count(),
          std::max(net::VersionCodeOf(stats::GetFileVersion()), install::ReadReleaseFloor(floor_path))};
}

}  // namespace launcher
