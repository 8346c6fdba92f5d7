#pragma once
// Starting the verified installer.
//
// The installer gets eight arguments after its path: the launcher folder (absolute, without a trailing
// "/"), 0, 1, 1, the progress channel's name, 0, 1 and the installer language code. They are separate
// arguments, not one command-line text, so no length limit applies to the folder (the Windows build's
// 254-character parameter buffer has no counterpart here) and no quoting is involved.
//
// What is started is the file that passed the gate: the caller hands over the descriptor it was
// checked through. The installer is made executable for the user (0700) and that descriptor itself is
// executed, whatever the path names by then. When the user cannot write the launcher folder, the
// installer needs root, which /usr/bin/pkexec asks the user for (see elevated_start.h for how a
// refusal is detected without waiting for the installation). pkexec then starts the elevation helper
// beside the launcher (elevation_request.h), which checks a copy of the installer again as root and
// runs that copy: nothing the user's own processes do to the cache during the authorisation dialog
// reaches root. A launcher folder without the helper (a build tree) has pkexec run the installer's
// path, once the path was seen still to name the checked file.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "install/elevation_request.h"
#include "platform/process.h"

namespace install {

// pkexec, by its absolute path: never one found on PATH.
inline constexpr char kElevatorPath[] = "/usr/bin/pkexec";

enum class InstallerStartResult {
  kStarted,  // the installer runs; it reports through the progress channel
  // The elevation helper runs: it starts the installer once its copy passed the gate, else it ends with
  // kElevationRejected and nothing was started.
  kHelperStarted,
  kNoInstaller,    // the installer path is empty: nothing was done
  kFolderMissing,  // the launcher folder does not exist: nothing was started
  kFailed,         // the start failed, or the authorisation to start it was refused
  kNotChecked,     // the path no longer names the file that was checked: nothing was started (elevated starts)
};

struct InstallerStartOptions {
  // The progress channel made for this run (CreateProgressChannel).
  std::string channel;
  // What the installer was checked against, which the elevation helper checks again.
  AnnouncedInstaller announced;
  // The lowest VersionCode the launcher accepts (decimal), which the elevation helper holds the
  // statement to as well.
  std::string floor;
  // Program that asks for the rights to write the launcher folder; empty: never elevate.
  std::string elevator = kElevatorPath;
  // How long the user may take to answer the authorisation request.
  std::chrono::milliseconds answer_limit = std::chrono::minutes(2);
};

// The elevation helper in the launcher folder: its path when it is a regular file of root that nobody
// else can write (as the package installs it), else empty.
std::string ElevationHelperIn(const std::string& trimmed_folder);

// The launcher folder as the installer gets it: trailing "/" removed (the root stays "/"). Leading
// separators stay, unlike on Windows, where trimming them keeps a drive path absolute but here would
// make the path relative.
std::string TrimLauncherFolder(std::string_view folder);

// The installer's eight arguments.
std::vector<std::string> InstallerArguments(const std::string& trimmed_folder, int language_code,
                                            const std::string& channel);

// Starts the installer at installer_path, checked through checked_fd (see VerifyInstaller), for the
// launcher folder (as GetModuleDir gives it), with the language of the user's environment. Blocks only
// for the start, or while the user answers pkexec's authorisation request. When installer is given, a
// started installer's process is handed to it (so that its end can be watched); otherwise it is reaped
// when it ends.
InstallerStartResult StartInstaller(const std::string& installer_path, int checked_fd,
                                    const std::string& launcher_folder,
                                    const InstallerStartOptions& options = InstallerStartOptions(),
                                    platform::ChildProcess* installer = nullptr);

}  // namespace install
