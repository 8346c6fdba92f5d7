#pragma once
// The stages of the update flow, in their order. The launcher window is in one stage at a time. The
// decision and the prompt are taken while the window is created, before it is shown; every later
// stage is one call into a subsystem on a worker, and the window moves on when its result arrives.

namespace launcher {

enum class UpdateStage {
  kDecision,      // an update left in the cache, else the server's answer
  kPrompt,        // the update prompt (a forced release skips it)
  kClientStop,    // the running client is asked to end, and waited for
  kDownload,      // the installer is fetched into the update cache
  kGate,          // the installer's digest is checked against the announced one
  kInstallerRun,  // the installer is started (through pkexec when the folder needs other rights)
  kSupervision,   // the installer's messages and its end are followed until it finished or failed
  kFailed,        // the window shows why the update failed and stays
};

// Where the flow stands, and the choices that depend on what has been done so far.
struct UpdateFlow {
  UpdateStage stage = UpdateStage::kDecision;
  bool cache_checked = false;  // the installer already in the cache went through the gate
  bool client_stopped = false;
  bool downloaded = false;

  // After the client stop: an installer in the cache not yet checked may spare the download.
  UpdateStage AfterClientStop() const { return cache_checked ? UpdateStage::kDownload : UpdateStage::kGate; }
  // After an installer that did not pass the gate: a downloaded one is the end; a cached one is
  // fetched anew, once the client is stopped.
  UpdateStage AfterRejectedInstaller() const {
    if (downloaded) return UpdateStage::kFailed;
    return client_stopped ? UpdateStage::kDownload : UpdateStage::kClientStop;
  }
};

}  // namespace launcher
