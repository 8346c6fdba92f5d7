#pragma once
// What the launcher leaves for support in the user's state folder ("<state folder>/vantiko", see
// install::GetStateDir): the diagnostics log "launcher.log" (with "launcher.log.1" before it), and the
// crash dumps when the launcher folder cannot be written (an installed package in /opt).

#include <string>

namespace app {

// "<state folder>/vantiko", made 0700 with its missing parents; empty when there is no state folder or
// when it is not private (platform::IsPrivateFolder): then there is no log, and dumps stay beside the
// launcher.
std::string LauncherStateDir();

// Starts the diagnostics log in the state folder and records which launcher started, and from where.
// Does nothing without a state folder.
void StartSupportLog();

// "CrashRpt/" beside the launcher when the launcher folder can be written (or when there is no state
// folder), else "CrashRpt/" in the state folder. launcher_dir ends in "/"; state_dir has no trailing "/".
std::string CrashDumpDir(const std::string& launcher_dir, const std::string& state_dir);

}  // namespace app
