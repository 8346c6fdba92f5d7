#pragma once
// Another account on the same machine, for tests that show that nothing it can do decides what the
// program under test runs. The tests run as root, which can act as that account.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// The conventional unprivileged account.
inline constexpr uid_t kStrangerId = 65534;

inline bool CanActAsStranger() { return ::geteuid() == 0; }

// Makes the file or folder the stranger's, as if they had created it.
inline bool GiveToStranger(const std::filesystem::path& path) {
  return ::lchown(path.c_str(), kStrangerId, kStrangerId) == 0;
}

// The command line that runs args (argv[0] an absolute path) as the stranger, without root's groups.
inline std::vector<std::string> AsStranger(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kStrangerId),
                                      "--regid=" + std::to_string(kStrangerId), "--clear-groups"};
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

}  // namespace test_support
