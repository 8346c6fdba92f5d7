#include "app/support_files.h"

#include <fcntl.h>
#include <unistd.h>

#include "install/local_files.h"
#include "platform/diagnostics.h"
#include "platform/private_file.h"
#include "stats/system_identity.h"

namespace app {

std::string LauncherStateDir() {
  const std::string base = install::GetStateDir();
  if (base.empty()) return std::string();
  // Private: the log and the dumps tell what the user runs, and a log that another account could swap
  // would not be the user's.
  return platform::MakePrivateFolder(base + "/vantiko").value_or(std::string());
}

void StartSupportLog() {
  const std::string dir = LauncherStateDir();
  if (dir.empty()) return;
  platform::StartDiagnosticsLog(dir + "/launcher.log");
  platform::WriteDiagnosticsLog("VantikoLauncher " + stats::GetFileVersion() + " started in " +
                                install::GetModuleDir());
}

std::string CrashDumpDir(const std::string& launcher_dir, const std::string& state_dir) {
  // The effective ids decide, as they do when the dump is written.
  if (state_dir.empty() || ::faccessat(AT_FDCWD, launcher_dir.c_str(), W_OK, AT_EACCESS) == 0)
    return launcher_dir + "CrashRpt/";
  return state_dir + "/CrashRpt/";
}

}  // namespace app
