#pragma once
// The update cache: the installer file and the update-info file (the server's version answer, stored
// when a background re-check downloaded the installer).
//
// It lives in the user's private cache folder, never in a folder that other accounts can write: what
// it holds decides what the launcher runs. Everything read back from it is opened through
// platform::OpenPrivateFile, so a file that is not a regular file of this user, private to them, counts
// as absent.

#include <memory>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace install {

struct UpdateCacheFolder {
  std::string dir;   // ends in "/"; empty when no folder could be had at all
  bool kept = true;  // false: a folder for this run only, which no later run reads
  // A folder for this run only is held open while it is used, which tells a later launcher that it is
  // not a leftover (see RemoveStaleRunOnlyFolders).
  std::shared_ptr<const platform::UniqueFd> in_use;
};

// The user's private cache folder (platform::CacheDir) with a trailing "/". When that is not usable,
// a fresh folder for this run only (mkdtemp in /tmp, mode 0700), so that the update still runs but
// nothing is cached.
UpdateCacheFolder GetUpdateCacheFolder();

// Removes a folder made for this run only, with everything in it; a kept folder stays.
void RemoveRunOnlyFolder(const UpdateCacheFolder& folder);

// Removes the folders for one run only that launchers of this user left when they were killed: those
// that no process of the user holds open or runs from.
void RemoveStaleRunOnlyFolders();

// folder + "/" + the file name. The folder already ends in "/", so the separator is doubled,
// harmlessly, exactly as every reader, writer and deletion uses it.
std::string InstallerCachePath(const std::string& folder);
std::string UpdateInfoCachePath(const std::string& folder);

// Replaces the file's content with text, raw bytes, mode 0600. The text goes to a temporary file beside
// it that is then renamed over it, so a crash never leaves half a file. False when the path is empty,
// the file cannot be written (nothing is left behind then) or text is empty (the file is then empty).
bool WriteUpdateInfo(const std::string& path, std::string_view text);

// The file's content; empty when it is not a private regular file of this user, cannot be read or is
// larger than a version answer may be (1 MiB).
std::string ReadUpdateInfo(const std::string& path);

}  // namespace install
