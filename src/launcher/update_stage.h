#pragma once
// The stages of the update flow, in their order. The launcher window is in one stage at a time. The
// decision and the prompt are taken while the window is created, before it is shown; every later
// stage is one call into a subsystem on a worker, and the window moves on when its result arrives.

namespace launcher {

enum class UpdateStage {
  kDecision,      // an update left in the cache, else the server's answer
  kPrompt,        // the update prompt (a forced release skips it)
  kClientStop,    // the running client is asked to end, and waited for
  kPatch,         // the installer is made from a patch against the one in the update cache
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
  bool patch_pending = false;  // the answer lists patches, and none was tried yet

  // The installer is fetched by patch first when one may fit, once; the full download is the fallback.
  UpdateStage FetchStage() const { return patch_pending ? UpdateStage::kPatch : UpdateStage::kDownload; }
  // After the client stop: an installer in the cache not yet checked may spare the download. With
  // patches listed the patch stage looks first: a cached installer that is a listed base is no release
  // to run, and is not read whole for the gate to say so.
  UpdateStage AfterClientStop() const { return cache_checked || patch_pending ? FetchStage() : UpdateStage::kGate; }
  // After the patch stage: a made installer goes to the gate; when the cached installer was no listed
  // base, it may still be the release itself.
  UpdateStage AfterPatch(bool applied, bool base_found) const {
    if (applied || (!base_found && !cache_checked)) return UpdateStage::kGate;
    return UpdateStage::kDownload;
  }
  // After an installer that did not pass the gate: a downloaded one is the end; a cached or patched one
  // is fetched anew, once the client is stopped.
  UpdateStage AfterRejectedInstaller() const {
    if (downloaded) return UpdateStage::kFailed;
    return client_stopped ? FetchStage() : UpdateStage::kClientStop;
  }
};

}  // namespace launcher
