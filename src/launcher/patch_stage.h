#pragma once
// The patch stage of the update flow: before the full download, the installer is made from a patch
// against the installer left in the update cache, when the answer lists one for it.

#include <vector>

#include "install/patched_installer.h"
#include "net/patch_list.h"
#include "toolkit/loop/win_types.h"

namespace launcher {

// Body of the patch worker: install::FetchPatchedInstaller with the foreground download's policy, its
// progress shown in the window's bar as the download's.
install::PatchOutcome FetchPatchForWindow(HWND window, const std::vector<net::PatchEntry>& patches,
                                          const install::PatchPaths& paths);

}  // namespace launcher
