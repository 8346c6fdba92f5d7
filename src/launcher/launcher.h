#pragma once
// CLauncher: the launcher's one window and the owner of the update flow.
//
// Its window initialisation takes the decision before creation returns: run an update found in the
// update cache; otherwise ask the server and either start the client (the net helper) and close, or —
// after the update prompt, unless the release is forced — go on to install the new release.
// `IsUpdating()` then tells whether the window is to be shown. Every later step (stopping the client,
// downloading unless a matching installer is already cached, the background re-check, the failure
// reports) runs on a worker and arrives as a window message: the workers (window_job.h, the download,
// the installer progress reader, the closing thread) hold only the window's handle, never this object,
// so nothing reaches it once the window is gone.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "install/installer_start.h"
#include "install/patched_installer.h"
#include "install/progress_channel.h"
#include "install/update_cache.h"
#include "launcher/launcher_messages.h"
#include "launcher/package_download.h"
#include "launcher/update_stage.h"
#include "net/streaming_digests.h"
#include "net/update_signature.h"
#include "net/version_info.h"
#include "platform/event.h"
#include "platform/process.h"
#include "platform/unique_fd.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "ui/window_base.h"

namespace launcher {

// What the installer's start hands back to the window.
struct InstallerRun {
  install::InstallerStartResult result = install::InstallerStartResult::kFailed;
  // The installer's process, for watching its end; shared so that the result can be copied.
  std::shared_ptr<platform::ChildProcess> process = std::make_shared<platform::ChildProcess>();
};

class CLauncher : public ui::CWindowBase {
 public:
  // Loads the language table; paths are taken from the running executable and the environment.
  // update_keys: the build's signing keys (none: installers need no signature).
  // rollout_bucket: this machine's bucket (0 to 99) for staged rollouts (launcher/rollout.h).
  CLauncher(net::UpdateKeys update_keys, int rollout_bucket);

  // Set during window initialisation when an update is under way: the window is shown exactly then.
  bool IsUpdating() const { return updating_; }
  // Before showing: the release note (if any) into the note box, and the window height to match.
  void PrepareShow();

  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;

 protected:
  // Ends the process's message loop: the launcher lives exactly as long as its window.
  ~CLauncher() override;
  std::string GetSkinFile() override { return "WndLauncher.xml"; }
  void InitWindow() override;

 private:
  // The decision and the prompt, while the window is created.
  bool ResumeCachedUpdate();
  bool CheckForUpdate();
  bool ConfirmUpdate();
  void StartClientAndClose();

  // The later stages, and the window's reaction to their results.
  void EnterStage(UpdateStage stage);
  // The gate on a worker; downloaded: the digests computed while the installer arrived, if it did.
  void CheckInstaller(std::optional<net::Digests> downloaded);
  void OnClientStopped(bool stopped);
  // checked: the installer's descriptor when it passed the gate, else null or invalid.
  void OnInstallerChecked(const std::shared_ptr<platform::UniqueFd>& checked);
  void OnInstallerStarted(const InstallerRun& run);
  void StartPatch();
  void OnPatchDone(install::PatchOutcome outcome);
  void StartDownload();
  // A download job with the cache's paths only.
  DownloadJob DownloadPaths() const;
  void StartProgressReader();
  void StartClosingThread();

  // Handlers of the launcher messages.
  void OnRetryTimer();
  void OnRecheckDone();
  void OnDownloadProgress(WPARAM percent);
  void OnDownloadFinished(const net::Digests& digests);
  void OnUpdateFailed(WPARAM kind);
  void OnInstallError(WPARAM code);
  void OnInstallRange(WPARAM maximum);
  void OnInstallProgress(WPARAM value);
  void OnInstallComponent(const std::string& text);
  void OnRunRequest(const COPYDATASTRUCT* data);

  void SetStatusText(const std::string& text);
  // Sends a failure report on a worker: a hung statistics server never holds up the window.
  static void ReportFailure(const std::string& reason);

  toolkit::CLabelUI* status_ = nullptr;
  toolkit::CProgressUI* progress_ = nullptr;
  toolkit::CRichEditUI* notes_ = nullptr;
  net::VersionInfo version_;
  net::UpdateKeys update_keys_;
  install::UpdateCacheFolder cache_folder_;
  std::string installer_path_;
  std::string update_info_path_;
  std::string partial_record_path_;
  std::string release_floor_path_;
  std::string launcher_dir_;
  // The progress channel of the installer run, if one was made; its name is removed with the window
  // at the latest, since the process may end before the reader notices that the window is gone.
  std::string progress_channel_;
  // Shared with the closing thread, which may still wait on it when this object is gone.
  std::shared_ptr<platform::ManualResetEvent> background_done_;
  FlowIntervals intervals_;
  int rollout_bucket_;
  bool updating_ = false;
  UpdateFlow flow_;
  // The installer that passed the gate, from the gate until its start: the file started is this one.
  std::shared_ptr<platform::UniqueFd> checked_installer_;
  // The channel made for the installer run, from before its start until the progress reader takes it.
  std::shared_ptr<install::ProgressChannel> progress_memory_;
  // The started installer, from its start until the progress reader takes it over.
  std::shared_ptr<platform::ChildProcess> installer_;
  // The exit code of installer_ that means the gate refused it (the elevation helper started), else -1.
  int installer_rejected_code_ = -1;
  // The closing thread could not be started while the re-check was pending: close after it.
  bool close_after_recheck_ = false;
};

}  // namespace launcher
