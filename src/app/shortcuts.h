#pragma once
// The launcher's two shortcuts in the user's data folder: Desktop Entry files "ZARN.desktop" in
// "zarnast" (the earlier product name) and "Vantiko.desktop" in "Vantikoast", both starting the
// launcher. Missing folders and files are made; a file that exists is left exactly as it is.

#include <string>

namespace app {

// The shortcuts for install::GetAppDataDir() and the launcher's folder (install::GetModuleDir()). Runs at
// every start of the first instance; failures are silent and the next start tries again.
void CreateShortcuts();

// The same for the given folders; launcher_dir is where "VantikoLauncher" lives. Returns how many files
// were written. Nothing happens when either folder is empty.
int CreateShortcutsIn(const std::string& data_dir, const std::string& launcher_dir);

}  // namespace app
