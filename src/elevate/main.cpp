// VantikoElevate: the elevation helper. pkexec starts it as root through the package's polkit action,
// with the request that the launcher made (install/elevation_request.h); it runs the installer only
// as bytes that passed the launcher's gate (verified_run.h) and ends with the installer's status.
//
// Like any program that runs with rights its caller does not have, it trusts nothing it inherited:
// the standard descriptors are made to exist, every other descriptor is closed, and the environment
// is rebuilt (clean_environment.h) before anything else runs.

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/update_public_key.h"
#include "build_config.h"
#include "elevate/clean_environment.h"
#include "elevate/verified_run.h"
#include "install/installer_start.h"
#include "install/local_files.h"
#include "net/version_check.h"

extern char** environ;

namespace {

// Standard descriptors that were closed get /dev/null, so that no file opened later takes their place.
void SettleDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) != fd) std::_Exit(install::kElevationRejected);
  ::close_range(STDERR_FILENO + 1, ~0U, 0);
}

void CleanOwnEnvironment() {
  std::vector<std::string> given;
  for (char** entry = environ; *entry != nullptr; ++entry) given.emplace_back(*entry);
  const passwd* account = ::getpwuid(::geteuid());
  const std::vector<std::string> clean = elevate::CleanEnvironment(
      given, account != nullptr ? account->pw_name : "root", account != nullptr ? account->pw_dir : "/");
  ::clearenv();
  for (const std::string& entry : clean) {
    const size_t equals = entry.find('=');
    ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
  }
}

// The user who asked: pkexec's record of them, else the real user.
uid_t InvokingUser() {
  const char* recorded = std::getenv("PKEXEC_UID");
  if (recorded == nullptr) return ::getuid();
  return static_cast<uid_t>(std::strtoul(recorded, nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
  SettleDescriptors();
  CleanOwnEnvironment();
  const std::optional<install::ElevationRequest> request =
      install::ParseElevationArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (!request) return install::kElevationRejected;
  return elevate::RunVerifiedInstaller(*request, net::UpdateKeys(app::UpdatePublicKey(), app::NextUpdatePublicKey()),
                                       InvokingUser(), install::TrimLauncherFolder(install::GetModuleDir()),
                                       net::VersionCodeOf(VANTIKO_VERSION));
}
