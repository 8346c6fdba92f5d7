#pragma once
// CLauncher: the launcher's one window and the owner of the update flow.
//
// The update flow (update_flow.h) decides; this window only asks it what to do, carries that out and
// draws. Its initialisation takes the decision before creation returns (an update found in the update
// cache, else the server's answer, and the update prompt unless the release is forced); `IsUpdating()`
// then tells whether the window is to be shown. Every later step (stopping the client, the patch, the
// download, the gate, the installer's start and progress, the background re-check, the closing wait)
// runs on a worker (window_job.h) and arrives as a window message, which goes to the flow: the workers
// hold only the window's handle, never this object, so nothing reaches it once the window is gone.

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
#include "launcher/update_flow.h"
#include "launcher/window_job.h"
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

  // Known once the window is created: an update is under way, and the window is to be shown.
  bool IsUpdating() const { return flow_.IsUpdating(); }
  // Before showing: the release note (if any) into the note box, and the window height to match.
  void PrepareShow();

  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;

 protected:
  // Ends the process's message loop: the launcher lives exactly as long as its window.
  ~CLauncher() override;
  std::string GetSkinFile() override { return "WndLauncher.xml"; }
  void InitWindow() override;

 private:
  // What the decision is taken from: the update cache, the server, the user.
  CachedUpdate ReadCachedUpdate();
  // What the flow needs of the release read last (cached or from the server).
  ReleaseTraits Release() const { return ReleaseTraits{version_.IsForced, !version_.Patches.empty()}; }
  ServerAnswer AskServer();
  bool AskUser();

  // Carries the flow's effects out, in their order.
  void Apply(const Effects& effects);
  // A worker's result message, handed to the flow: its result, or the worker's failure.
  template <typename Result, typename Handler>
  void Route(Work work, WPARAM wparam, Handler handler);

  // The workers of the stages and of the hidden launcher; each sends its result as a message.
  void StartWork(Work work);
  void StartPatch();
  void StartDownload();
  void CheckInstaller();
  void StartInstaller();
  void StartProgressReader();
  void StartRecheck();
  void StartClosingWait();
  // A download job with the cache's paths only.
  DownloadJob DownloadPaths() const;

  // The results that carry more than the flow needs.
  void OnInstallerChecked(WPARAM wparam);
  void OnInstallerStarted(WPARAM wparam);

  // What the window draws of the installer's and the download's progress.
  void OnDownloadProgress(WPARAM percent);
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
  // Set once no background re-check is pending; shared with the closing wait, which may still wait on
  // it when this object is gone.
  std::shared_ptr<platform::ManualResetEvent> background_done_;
  int rollout_bucket_;
  UpdateFlow flow_;
  // The installer that passed the gate, from the gate until its start: the file started is this one.
  std::shared_ptr<platform::UniqueFd> checked_installer_;
  // The channel made for the installer run, from before its start until the progress reader takes it.
  std::shared_ptr<install::ProgressChannel> progress_memory_;
  // The started installer, from its start until the progress reader takes it over.
  std::shared_ptr<platform::ChildProcess> installer_;
};

template <typename Result, typename Handler>
inline void CLauncher::Route(Work work, WPARAM wparam, Handler handler) {
  Apply(JobFailed(wparam) ? flow_.OnWorkerFailed(work) : handler(JobResult<Result>(wparam)));
}

}  // namespace launcher
