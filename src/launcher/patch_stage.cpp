/*
 * Runs the patch fetch on the calling thread, with a progress listener that lives on the stack
 * until the fetch returns.
 */
#include "launcher/patch_stage.h"

#include "launcher/package_download.h"

namespace launcher {

install::PatchOutcome FetchPatchForWindow(HWND window, const std::vector<net::PatchEntry>& patches,
                                          const install::PatchPaths& paths) {
  WindowDownloadProgress progress(window);
  net::DownloadPolicy policy;
  // Equals kForegroundConnectTimeout in package_download.cpp; change both together.
  policy.transfer.connect_timeout = std::chrono::seconds(5);
  return install::FetchPatchedInstaller(patches, paths, install::kMaxPatchedInstallerSize, policy, &progress);
}

}  // namespace launcher
