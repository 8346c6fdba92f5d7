/*
 * Starts a checked installer by one of three routes. StartInstaller trims the launcher folder,
 * builds the argument list from it and tests whether the folder can be written. If it can, or no
 * elevator is set, the checked descriptor itself is spawned. Otherwise the elevator runs the
 * helper that ElevationHelperIn accepts or, without one, the installer's path.
 */
#include "install/installer_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include "install/elevated_start.h"
#include "install/installer_language.h"
#include "platform/private_file.h"
#include "platform/process.h"

namespace install {

std::string ElevationHelperIn(const std::string& trimmed_folder) {
  const std::string path = trimmed_folder + "/" + kElevationHelperFileName;
  struct stat st;
  // lstat does not follow links, so a symbolic link in the helper's place fails S_ISREG even when
  // it points to a program of root. A root-owned file of mode 0755 passes; with 0775 the group
  // write bit refuses it.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_mode & S_IXUSR) == 0) {
    return std::string();
  }
  return path;
}

// One character is kept at least, so "/opt/app//" becomes "/opt/app" and "//" becomes "/". An
// empty folder stays empty, which StartInstaller reports as kFolderMissing.
std::string TrimLauncherFolder(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return std::string(folder);
}

std::vector<std::string> InstallerArguments(const std::string& trimmed_folder, int language_code,
                                            const std::string& channel) {
  return {trimmed_folder, "0", "1", "1", channel, "0", "1", std::to_string(language_code)};
}

InstallerStartResult StartInstaller(const std::string& installer_path, int checked_fd,
                                    const std::string& launcher_folder, const InstallerStartOptions& options,
                                    platform::ChildProcess* installer) {
  if (installer_path.empty()) return InstallerStartResult::kNoInstaller;
  const std::string folder = TrimLauncherFolder(launcher_folder);
  struct stat st;
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0) return InstallerStartResult::kFolderMissing;

  const std::vector<std::string> args =
      InstallerArguments(folder, InstallerLanguageCode(GetUserDefaultUILanguage()), options.channel);
  // A downloaded file carries no execute bit. Set through the descriptor, so it reaches the checked
  // file only; a failure here shows as a failed start below.
  ::fchmod(checked_fd, S_IRWXU);

  if (::access(folder.c_str(), W_OK) != 0 && !options.elevator.empty()) {
    // The authorisation dialog is not shown for a file that was replaced already.
    if (!platform::StillNamesFile(installer_path, checked_fd)) return InstallerStartResult::kNotChecked;
    const std::string helper = ElevationHelperIn(folder);
    if (helper.empty()) {
      return StartElevated(options.elevator, installer_path, args, options.answer_limit, installer)
                 ? InstallerStartResult::kStarted
                 : InstallerStartResult::kFailed;
    }
    // The installer's arguments travel inside the request, since the process started here is the
    // helper and not the installer.
    const ElevationRequest request{installer_path, options.announced, options.floor, folder, args};
    return StartElevated(options.elevator, helper, ElevationArguments(request), options.answer_limit, installer)
               ? InstallerStartResult::kHelperStarted
               : InstallerStartResult::kFailed;
  }
  platform::ChildProcess child = platform::ChildProcess::SpawnFile(checked_fd, installer_path, args);
  if (!child.valid()) return InstallerStartResult::kFailed;
  if (installer != nullptr) *installer = std::move(child);
  return InstallerStartResult::kStarted;
}

}  // namespace install
