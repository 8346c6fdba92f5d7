#include "install/net_helper.h"

#include "install/names.h"
#include "platform/diagnostics.h"
#include "platform/private_file.h"
#include "platform/process.h"

namespace install {

bool StartNetHelper(const std::string& launcher_dir) {
  const std::string helper = launcher_dir + kNetHelperFileName;
  // The helper runs as the user: one that another account could have put into the launcher folder, or
  // could change, would run with the user's rights.
  if (!platform::OpenTrustedProgram(helper).valid()) {
    platform::WriteDiagnosticLine("net helper not started: " + helper +
                                  " is not a program file of this user or root that only they can change");
    return false;
  }
  platform::SpawnOptions options;
  const size_t slash = helper.rfind('/');
  if (slash != std::string::npos) options.working_dir = slash == 0 ? "/" : helper.substr(0, slash);
  options.new_session = true;
  return platform::SpawnProcess(helper, {kNetHelperArg1, kNetHelperArg2}, options) > 0;
}

}  // namespace install
