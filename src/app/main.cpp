// The launcher's process entry.
//
// One instance runs at a time: the first takes the instance lock; a later start only asks the running
// launcher (through its copy-data endpoint) to start the client again, and ends. The first instance
// installs the crash dumps, makes the shortcuts, registers the embedded skin, and creates its window,
// whose initialisation takes the whole update decision. The window is shown only while an update is
// under way; the process ends when the window is gone.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/copy_data_window.h"
#include "app/crash_dump.h"
#include "app/shortcuts.h"
#include "app/support_files.h"
#include "app/update_public_key.h"
#include "install/installation_id.h"
#include "install/installer_progress.h"
#include "install/names.h"
#include "install/update_cache.h"
#include "launcher/launcher.h"
#include "launcher/rollout.h"
#include "launcher/run_request.h"
#include "platform/copy_data.h"
#include "platform/diagnostics.h"
#include "platform/instance_lock.h"
#include "platform/random_source.h"
#include "toolkit/loop/message_loop.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/resource/text_table.h"
#include "ui/skin_package.h"
#include "ui/window_base.h"

namespace {

// Named after the Windows mutex of earlier releases, spelling included.
constexpr char kInstanceLockName[] = "VantikoLuancher";

void AskRunningLauncherToRun() {
  // "Run" with its terminating zero. No answer (no launcher window yet) is fine: nothing to do then.
  platform::SendCopyData(std::string(ui::kWindowClassName), 0, std::string_view(launcher::kRunRequest, 4));
}

}  // namespace

int main() {
  // Before the instance lock, so that the log also shows starts that found a launcher running.
  app::StartSupportLog();
  if (platform::AcquireInstanceLock(kInstanceLockName) == platform::InstanceLockResult::kAlreadyRunning) {
    platform::WriteDiagnosticsLog("another launcher runs: asked it to start the client");
    AskRunningLauncherToRun();
    return 0;
  }
  // What launchers killed earlier left behind, and nothing of theirs holds open any more, goes.
  install::RemoveStaleProgressChannels();
  install::RemoveStaleRunOnlyFolders();
  app::InstallCrashDumpHandler();
  app::CreateShortcuts();

  ui::SkinBytes skin = ui::EmbeddedSkin();
  toolkit::SetResourceZip(skin.data, skin.size);

  // The window deletes itself when it is destroyed, which ends the message loop.
  platform::SystemRandom random;
  const std::string installation_id = install::InstallationId(app::LauncherStateDir(), random);
  auto* launcher = new launcher::CLauncher(net::UpdateKeys(app::UpdatePublicKey(), app::NextUpdatePublicKey()),
                                           launcher::RolloutBucket(installation_id));
  launcher->Create(0, toolkit::LookupText("title"));
  // A launcher that only starts the client and ends never shows its window: it needs nothing of the
  // display.
  if (launcher->IsUpdating()) {
    launcher->CenterWindow();
    launcher->PrepareShow();
    launcher->ShowWindow(true);
  }

  {
    // Only now can later starts find the launcher: while the window was being created they end
    // without effect.
    app::CopyDataWindow endpoint(std::string(ui::kWindowClassName), launcher->GetHWND());
    toolkit::RunMessageLoop();
  }
  // A worker may still run (a download abandoned by closing the window). Workers only hold window
  // handles, but the process-wide objects they reach must not be destroyed under them: end without
  // running static destructors.
  std::fflush(nullptr);
  std::_Exit(0);
}
