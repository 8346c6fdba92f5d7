#include "install/net_helper.h"

#include "install/names.h"
#include "platform/process.h"

namespace install {

bool StartNetHelper(const std::string& launcher_dir) {
  const std::string helper = launcher_dir + kNetHelperFileName;
  platform::SpawnOptions options;
  const size_t slash = helper.rfind('/');
  if (slash != std::string::npos) options.working_dir = slash == 0 ? "/" : helper.substr(0, slash);
  options.new_session = true;
  return platform::SpawnProcess(helper, {kNetHelperArg1, kNetHelperArg2}, options) > 0;
}

}  // namespace install
