#include "app/shortcuts.h"

#include <sys/stat.h>

#include "app/desktop_entry.h"
#include "install/local_files.h"
#include "platform/atomic_write.h"

namespace app {
namespace {

struct Shortcut {
  const char* folder;
  const char* name;
  const char* description;
};

constexpr Shortcut kShortcuts[] = {
    {"zarnast", "ZARN", "ZARN Assistant"},
    {"Vantikoast", "Vantiko", "Vantiko Assistant"},
};

constexpr char kLauncherFileName[] = "VantikoLauncher";

}  // namespace

void CreateShortcuts() { CreateShortcutsIn(install::GetAppDataDir(), install::GetModuleDir()); }

int CreateShortcutsIn(const std::string& data_dir, const std::string& launcher_dir) {
  // An empty folder would make the paths relative to wherever the process happens to run.
  if (data_dir.empty() || launcher_dir.empty()) return 0;
  const std::string folder_prefix = data_dir.back() == '/' ? data_dir : data_dir + "/";
  const std::string program_dir = launcher_dir.back() == '/' ? launcher_dir : launcher_dir + "/";
  int written = 0;
  for (const Shortcut& shortcut : kShortcuts) {
    const std::string folder = folder_prefix + shortcut.folder;
    install::CreateDirectoryTree(folder);
    const std::string file = folder + "/" + shortcut.name + ".desktop";
    struct stat existing;
    if (::lstat(file.c_str(), &existing) == 0) continue;
    const DesktopEntry entry{shortcut.name, shortcut.description, program_dir + kLauncherFileName, program_dir};
    // Never over a file that appeared meanwhile: what the user or another program put there stays.
    if (platform::WriteFileAtomically(file, FormatDesktopEntry(entry), 0644, platform::ExistingFile::kKeep)) ++written;
  }
  return written;
}

}  // namespace app
