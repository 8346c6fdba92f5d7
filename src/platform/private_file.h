#pragma once
// Files and folders that only this user controls.
//
// What the launcher reads back and acts on (its update cache, its runtime folder) must not be
// something another account put there or can change: such a file or folder counts as absent. The
// checks are made on what was opened, never on a path looked at before, so nothing can be swapped in
// between the check and the use.

#include <sys/stat.h>

#include <string>

#include "platform/unique_fd.h"

namespace platform {

// Owned by this user (effective uid) and writable by neither group nor others.
bool IsPrivate(const struct stat& st);

// Opens path for reading without following a final symbolic link and without blocking (a FIFO or
// device put in its place cannot hang the caller). Kept only when what was opened is a regular,
// private file; otherwise invalid.
UniqueFd OpenPrivateFile(const std::string& path);

// True when path, opened as OpenPrivateFile opens it, is still the file the descriptor refers to
// (same device and inode).
bool StillNamesFile(const std::string& path, int fd);

// A real folder (not a link to one) that is private.
bool IsPrivateFolder(const std::string& path);

// Creates the folder and every missing parent with the given mode. True when path is a folder
// afterwards (made now or before, by anyone: callers check whose it is).
bool CreateFolderTree(const std::string& path, mode_t mode);

}  // namespace platform
