#pragma once
// What the launcher asks of the elevation helper, VantikoElevate, and how: the helper's command line,
// built by the launcher and read by the helper, and the helper's own exit status.
//
// The helper runs as root (pkexec starts it through the package's polkit action) and starts the
// installer only once a copy of it that nobody else can change has passed the launcher's gate. The
// gate's inputs travel as named options, so that another one is one more member and one more option:
//   VantikoElevate --installer PATH --md5 HEX [--signature BASE64] [--version-code N] [--size BYTES]
//                  [--forced 0|1] [--expires SECONDS] [--floor N] --launcher-folder DIR -- ARG...
// ARG... are the installer's arguments, the first of which is the launcher folder. The signed
// statement's members (install/installer_gate.h) go as the answer announced them, and --floor is the
// lowest VersionCode the launcher accepts; the helper holds the copy to them in a build with a key.

#include <optional>
#include <string>
#include <vector>

#include "install/installer_gate.h"

namespace install {

// The helper's file name, beside the launcher.
inline constexpr char kElevationHelperFileName[] = "VantikoElevate";

// The helper's exit status when nothing was started because the installer did not pass the gate (or
// the request was not one the helper serves). An installer that itself ends with this status is
// reported as ending with 1, so that the status names the helper's refusal only.
inline constexpr int kElevationRejected = 125;

struct ElevationRequest {
  std::string installer;  // the installer's path, in the user's cache
  AnnouncedInstaller announced;
  std::string floor;            // decimal; empty when the launcher gave none
  std::string launcher_folder;  // as the installer gets it (TrimLauncherFolder)
  std::vector<std::string> installer_args;
};

// The helper's arguments (after its own path) for the request.
std::vector<std::string> ElevationArguments(const ElevationRequest& request);

// The request that args (the helper's arguments after its own path) make; nothing when an option is
// unknown, repeated or without its value, or the installer, the digest, the launcher folder or the
// "--" before the installer's arguments is missing.
std::optional<ElevationRequest> ParseElevationArguments(const std::vector<std::string>& args);

}  // namespace install
