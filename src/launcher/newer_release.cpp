#include "launcher/newer_release.h"

#include "net/version_check.h"
#include "stats/system_identity.h"

namespace launcher {

bool IsNewerThanThisLauncher(const std::string& version_code) {
  return net::IsNewerVersion(version_code, stats::GetFileVersion());
}

}  // namespace launcher
