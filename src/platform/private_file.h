#pragma once
// Files and folders that only this user controls.
//
// What the launcher reads back and acts on (its update cache, its runtime folder) must not be
// something another account put there or can change: such a file or folder counts as absent. The
// checks are made on what was opened, never on a path looked at before, so nothing can be swapped in
// between the check and the use.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace platform {

// Owned by this user (effective uid) and writable by neither group nor others.
bool IsPrivate(const struct stat& st);

// Opens path for reading when it is a regular file of owner that neither group nor others can write;
// otherwise invalid. A final symbolic link is not followed, and what is not such a file is never
// opened for reading (a FIFO or device put in its place can neither hang the caller nor feel the
// open); the checks are made on what the path named at the open.
UniqueFd OpenFileOf(const std::string& path, uid_t owner);

// OpenFileOf for this user (effective uid).
UniqueFd OpenPrivateFile(const std::string& path);

// Opens path as OpenPrivateFile does, kept only when it is a regular file of this user or of root that
// neither group nor others can write: a program that only they can have put there or changed.
UniqueFd OpenTrustedProgram(const std::string& path);

// True when path, opened as OpenPrivateFile opens it, is still the file the descriptor refers to
// (same device and inode).
bool StillNamesFile(const std::string& path, int fd);

// True when path is folder or lies inside it (compared as text, component by component).
bool IsInside(std::string_view path, std::string_view folder);

// A real folder (not a link to one) that is private, reached only through folders that nobody but this
// user and root can change: a folder of the user inside a folder that others may write can be renamed
// away and replaced. Checked from the user's home ($HOME) down when path lies inside it, else from "/":
// every folder on the way belongs to the user or root and is not writable by others, unless it is a
// sticky folder of root's (as /tmp is: others cannot rename what is not theirs). A link on the way
// counts when the user or root owns it; where it leads is checked the same way. A relative path never
// counts.
bool IsPrivateFolder(const std::string& path);

// path as a private folder (IsPrivateFolder), made with its missing parents (0700) first; nothing when
// it is not one afterwards.
std::optional<std::string> MakePrivateFolder(const std::string& path);

// Creates the folder and every missing parent with the given mode. True when path is a folder
// afterwards (made now or before, by anyone: callers check whose it is).
bool CreateFolderTree(const std::string& path, mode_t mode);

}  // namespace platform
