// The update decision and the steps that start an installation. What waits runs on workers
// (window_job.h) that report back to the window.

#include <filesystem>
#include <system_error>

#include "install/client_control.h"
#include "install/installer_gate.h"
#include "install/installer_progress.h"
#include "install/installer_start.h"
#include "install/local_files.h"
#include "install/net_helper.h"
#include "install/partial_download.h"
#include "install/update_cache.h"
#include "launcher/launcher.h"
#include "launcher/newer_release.h"
#include "launcher/package_download.h"
#include "launcher/window_job.h"
#include "launcher/window_progress_sink.h"
#include "net/version_check.h"
#include "platform/worker_thread.h"
#include "toolkit/message_loop.h"
#include "toolkit/text_table.h"
#include "ui/message_box.h"

namespace launcher {
namespace {

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

// An update left in the cache by an earlier background re-check, offered before the server is asked.
bool CLauncher::ResumeCachedUpdate() {
  if (!FileExists(update_info_path_) || !FileExists(installer_path_)) return false;
  std::string answer = install::ReadUpdateInfo(update_info_path_);
  if (!net::ReadVersionAnswer(answer, version_)) return false;
  if (!IsNewerThanThisLauncher(version_.VersionCode)) return false;
  if (!ConfirmUpdate()) return true;
  updating_ = true;
  // A cached installer that is gone or does not match goes the online way: fetch the release the
  // cached answer names, instead of leaving the window standing still.
  cached_installer_tried_ = true;
  if (!GateAndRun()) StopClientForUpdate();
  return true;
}

// Asks the server. True when a newer release is announced; otherwise the client is started and the
// window closes (after the background re-check when there was no usable answer).
bool CLauncher::CheckForUpdate() {
  std::string answer;
  net::RequestLatestVersion(answer);
  if (net::ReadVersionAnswer(answer, version_)) {
    if (IsNewerThanThisLauncher(version_.VersionCode)) {
      // A cached answer is stale now.
      install::DeleteFileWithRetry(update_info_path_);
      return true;
    }
  } else {
    toolkit::SetTimer(GetHWND(), IDT_RETRY_CHECK, static_cast<unsigned>(intervals_.retry_check.count()));
    background_done_->Reset();
  }
  StartClientAndClose();
  return false;
}

// The update prompt; a forced release is accepted without asking. Declining starts the client.
bool CLauncher::ConfirmUpdate() {
  if (version_.IsForced) return true;
  int answer = ui::ShowMessageBox(0, toolkit::LookupText("msg_01"), toolkit::LookupText("msg_Notice"), 4);
  if (answer == ui::kMsgNo) {
    StartClientAndClose();
    return false;
  }
  return true;
}

// The running client must end before its files are replaced; waiting for it is a worker's job.
void CLauncher::StopClientForUpdate() {
  RunForWindow(GetHWND(), WM_CLIENT_STOPPED, [] { return install::StopClientProcess(); });
}

// When the client cannot be stopped the shown window says that the update failed, instead of the
// launcher staying resident with nothing to do. Otherwise a matching installer already in the cache
// runs without a new download.
void CLauncher::OnClientStopped(bool stopped) {
  if (!stopped) {
    OnUpdateFailed(kInstallerNotStarted);
    return;
  }
  if (cached_installer_tried_ || !GateAndRun()) StartDownload();
}

void CLauncher::StartClientAndClose() {
  install::StartNetHelper(launcher_dir_);
  StartClosingThread();
}

// The installer runs only when its digests match the announced ones (those computed while it was
// downloaded, else those of the cached file) and, in a build with a key, the announced signature is
// the vendor's. The update-info file is removed after every run attempt.
bool CLauncher::GateAndRun(const net::Digests* downloaded) {
  // A cached file whose record says that it is still partial is not read only to fail the check.
  const bool pass =
      downloaded != nullptr
          ? install::DigestsPass(*downloaded, version_.HashCode, update_key_, version_.Signature)
          : FileExists(installer_path_) &&
                !install::PartialOriginFor(partial_record_path_, version_.DownloadURL, version_.HashCode) &&
                install::VerifyInstaller(installer_path_, version_.HashCode, update_key_, version_.Signature);
  if (!pass) return false;
  RunInstaller();
  install::DeleteFileWithRetry(update_info_path_);
  return true;
}

void CLauncher::RunInstaller() {
  switch (install::StartInstaller(installer_path_, launcher_dir_)) {
    case install::InstallerStartResult::kStarted:
      SetStatusText(toolkit::LookupText("txt_01"));
      StartProgressReader();
      return;
    case install::InstallerStartResult::kFailed:
      SendMessage(WM_UPDATE_FAILED, kInstallerNotStarted);
      return;
    case install::InstallerStartResult::kFolderMissing: {
      std::string folder = install::TrimLauncherFolder(launcher_dir_);
      ReportFailure("获取安装目录失败: " + folder);
      ui::ShowMessageBox(GetHWND(), toolkit::LookupText("msg_02"), toolkit::LookupText("msg_Notice"), 1);
      return;
    }
    case install::InstallerStartResult::kNoInstaller:
      return;
  }
}

void CLauncher::StartDownload() {
  DownloadJob job{GetHWND(), version_.DownloadURL, version_.HashCode, installer_path_, partial_record_path_,
                  update_key_.DemandsSignature() ? net::DigestSet::kMd5AndSha512 : net::DigestSet::kMd5};
  if (!platform::StartWorkerThread([job] { PackageDownloadThread(job); })) OnUpdateFailed(kDownloadFailed);
}

void CLauncher::StartProgressReader() {
  HWND window = GetHWND();
  bool started = platform::StartWorkerThread([window] {
    WindowProgressSink sink(window);
    if (install::WatchInstallerProgress(sink) == install::ProgressWatchResult::kChannelUnavailable)
      toolkit::PostMessage(window, WM_INSTALL_CHANNEL_FAILED, 0, 0);
  });
  if (!started) SetStatusText(toolkit::LookupText("txt_04"));
}

// Closes the window once the background re-check is over (at once when none is pending), or after
// the closing wait at the latest.
void CLauncher::StartClosingThread() {
  HWND window = GetHWND();
  std::shared_ptr<platform::ManualResetEvent> done = background_done_;
  auto wait = intervals_.close_wait;
  bool started = platform::StartWorkerThread([window, done, wait] {
    done->Wait(wait);
    toolkit::PostMessage(window, WM_CLOSE, 0, 0);
  });
  if (started) return;
  if (background_done_->IsSet())
    PostMessage(WM_CLOSE);
  else
    close_after_recheck_ = true;
}

}  // namespace launcher
