#pragma once
// Starting the verified installer.
//
// The installer gets eight arguments after its path: the launcher folder (absolute, without a trailing
// "/"), 0, 1, 1, the progress channel's name, 0, 1 and the installer language code. They are separate
// arguments, not one command-line text, so no length limit applies to the folder (the Windows build's
// 254-character parameter buffer has no counterpart here) and no quoting is involved.
//
// What is started is the file that passed the gate: the caller hands over the descriptor it was
// checked through, and the path must still name that file (same device and inode) when it is started.
// The installer is made executable for the user (0700) and started directly; when the user cannot
// write the launcher folder and pkexec exists, it is started through pkexec, which asks for the rights
// first (see elevated_start.h for how a refusal is detected without waiting for the installation).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace install {

enum class InstallerStartResult {
  kStarted,        // the installer runs; it reports through the progress channel
  kNoInstaller,    // the installer path is empty: nothing was done
  kFolderMissing,  // the launcher folder does not exist: nothing was started
  kFailed,         // the start failed, or the authorisation to start it was refused
  kNotChecked,     // the path no longer names the file that was checked: nothing was started
};

struct InstallerStartOptions {
  // The progress channel made for this run (CreateProgressChannel).
  std::string channel;
  // Program that asks for the rights to write the launcher folder; empty: never elevate.
  std::string elevator;
  // How long the user may take to answer the authorisation request.
  std::chrono::milliseconds answer_limit = std::chrono::minutes(2);
};

// The options of a real start: pkexec from PATH; the channel is the caller's to set.
InstallerStartOptions DefaultInstallerStartOptions();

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
                                    const InstallerStartOptions& options = DefaultInstallerStartOptions(),
                                    platform::ChildProcess* installer = nullptr);

}  // namespace install
