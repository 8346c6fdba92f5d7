#pragma once
// The launcher's local folders and two file helpers.

#include <sys/types.h>

#include <string>

namespace install {

// Folder of the running executable (/proc/self/exe), ending in "/".
std::string GetModuleDir();
// $XDG_DATA_HOME, else $HOME/.local/share; created when missing; no trailing "/". Empty when neither
// can be found.
std::string GetAppDataDir();

// $XDG_STATE_HOME, else $HOME/.local/state: what the user should keep but nobody needs to back up (logs,
// crash dumps). Not created; no trailing "/". Empty when neither can be found.
std::string GetStateDir();

// Creates the folder and every missing parent with the given mode (less the umask). Failures show
// later, when writing fails.
void CreateDirectoryTree(const std::string& path, mode_t mode = 0777);

// Deletes the file, making up to three attempts one second apart, each failure reported as a diagnostic
// line; a file that cannot be deleted stays. The pause is a parameter for tests.
void DeleteFileWithRetry(const std::string& path, unsigned pause_ms = 1000);

}  // namespace install
