// The update flow's stages (update_stage.h): the decision and the prompt while the window is created,
// then one worker per stage (window_job.h) whose result moves the window on.

#include <memory>
#include <optional>

#include "install/client_control.h"
#include "install/installer_gate.h"
#include "install/installer_progress.h"
#include "install/installer_start.h"
#include "install/local_files.h"
#include "install/net_helper.h"
#include "install/partial_download.h"
#include "install/patch_base.h"
#include "install/release_floor.h"
#include "install/update_cache.h"
#include "launcher/launcher.h"
#include "launcher/newer_release.h"
#include "launcher/package_download.h"
#include "launcher/patch_stage.h"
#include "launcher/window_job.h"
#include "launcher/window_progress_sink.h"
#include "net/version_check.h"
#include "platform/diagnostics.h"
#include "platform/private_file.h"
#include "platform/random_source.h"
#include "platform/worker_thread.h"
#include "toolkit/loop/message_loop.h"
#include "toolkit/resource/text_table.h"
#include "ui/message_box.h"

namespace launcher {
namespace {

// Only a private file of this user counts: anything else in the cache could have been put there by
// someone else.
bool CachedFileExists(const std::string& path) { return platform::OpenPrivateFile(path).valid(); }

}  // namespace

// An update left in the cache by an earlier background re-check, offered before the server is asked.
// Its installer goes to the gate first; one that is gone or does not match goes the online way (the
// release the cached answer names is fetched), instead of leaving the window standing still.
bool CLauncher::ResumeCachedUpdate() {
  if (!CachedFileExists(update_info_path_) || !CachedFileExists(installer_path_)) return false;
  std::string answer = install::ReadUpdateInfo(update_info_path_);
  if (!net::ReadVersionAnswer(answer, version_)) return false;
  if (!IsOfferedToThisMachine(version_, rollout_bucket_)) return false;
  // A statement that has expired or fell below the floor meanwhile cannot pass: the server is asked.
  if (!install::AnnouncementMayPass(AnnouncedOf(version_), update_keys_, CurrentBounds(release_floor_path_))) {
    install::DeleteFileWithRetry(update_info_path_);
    return false;
  }
  if (!ConfirmUpdate()) return true;
  updating_ = true;
  EnterStage(UpdateStage::kGate);
  return true;
}

// Asks the server. True when a newer release is offered to this machine; otherwise the client is
// started and the window closes (after the background re-check when there was no usable answer, unless
// the server asked for a pause that outlasts the closing wait).
bool CLauncher::CheckForUpdate() {
  std::string answer;
  std::optional<std::chrono::seconds> asked_wait;
  net::RequestLatestVersion(answer, net::RequestKind::kForeground, &asked_wait);
  if (net::ReadVersionAnswer(answer, version_)) {
    if (IsOfferedToThisMachine(version_, rollout_bucket_)) {
      // A cached answer is stale now.
      install::DeleteFileWithRetry(update_info_path_);
      return true;
    }
  } else if (platform::SystemRandom random;
             const auto delay = RecheckDelay(intervals_, platform::NextUnit(random), asked_wait)) {
    toolkit::SetTimer(GetHWND(), IDT_RETRY_CHECK, static_cast<unsigned>(delay->count()));
    background_done_->Reset();
  } else {
    platform::WriteDiagnosticLine("the server asks for a pause of " + std::to_string(asked_wait->count()) +
                                  " s: no re-check in this run\n");
  }
  StartClientAndClose();
  return false;
}

// The update prompt; a forced release is accepted without asking. Declining starts the client.
bool CLauncher::ConfirmUpdate() {
  flow_.stage = UpdateStage::kPrompt;
  flow_.patch_pending = !version_.Patches.empty();
  if (version_.IsForced) return true;
  int answer = ui::ShowMessageBox(0, toolkit::LookupText("msg_01"), toolkit::LookupText("msg_Notice"), ui::kBoxYesNo);
  if (answer == ui::kMsgNo) {
    StartClientAndClose();
    return false;
  }
  return true;
}

void CLauncher::StartClientAndClose() {
  install::StartNetHelper(launcher_dir_);
  StartClosingThread();
}

// Each stage after the prompt: one call into its subsystem, on a worker that reports to the window.
void CLauncher::EnterStage(UpdateStage stage) {
  flow_.stage = stage;
  const HWND window = GetHWND();
  switch (stage) {
    case UpdateStage::kClientStop:
      // The running client must end before its files are replaced.
      RunForWindow(window, WM_CLIENT_STOPPED, [] { return install::StopClientProcess(); });
      return;
    case UpdateStage::kPatch: StartPatch(); return;
    case UpdateStage::kDownload: StartDownload(); return;
    case UpdateStage::kGate: CheckInstaller(std::nullopt); return;
    case UpdateStage::kInstallerRun: {
      // The channel is made before the installer starts, so that the name it gets is already ours.
      // Without one the installer could not be followed, so it is not started.
      progress_memory_ = std::make_shared<install::ProgressChannel>();
      install::InstallerStartOptions options;
      options.announced.hash_code = version_.HashCode;
      // Without keys the statement's members mean nothing, to the helper neither.
      if (update_keys_.DemandsSignature()) {
        options.announced = AnnouncedOf(version_);
        options.floor = std::to_string(CurrentBounds(release_floor_path_).lowest_version);
      }
      options.channel = install::CreateProgressChannel(*progress_memory_);
      if (options.channel.empty()) {
        progress_memory_.reset();
        flow_.stage = UpdateStage::kFailed;
        SetStatusText(toolkit::LookupText("txt_04"));
        return;
      }
      progress_channel_ = options.channel;
      RunForWindow(window, WM_INSTALLER_STARTED,
                   [path = installer_path_, checked = std::move(checked_installer_), folder = launcher_dir_, options,
                    record = install::BaseDigestRecordCachePath(cache_folder_.dir)] {
                     // What passed is the base of the next update's patch: its digest is known now.
                     install::KeepBaseDigest(checked->get(), options.announced.hash_code, record);
                     InstallerRun run;
                     run.result = install::StartInstaller(path, checked->get(), folder, options, run.process.get());
                     return run;
                   });
      return;
    }
    case UpdateStage::kSupervision: StartProgressReader(); return;
    case UpdateStage::kDecision:
    case UpdateStage::kPrompt:
    case UpdateStage::kFailed: return;
  }
}

// The installer runs only when it is a private file of the user whose digests match the announced
// ones (those computed while it was downloaded, else those of the checked file) and, in a build with
// a key, the release statement is signed by a key of the build and within its bounds; it is the file
// that was checked that starts. A signed release that passes raises the release floor to its version.
// A cached file whose record says that it is still partial is not read only to fail the check.
void CLauncher::CheckInstaller(std::optional<net::Digests> downloaded) {
  RunForWindow(
      GetHWND(), WM_INSTALLER_CHECKED,
      [path = installer_path_, partial = partial_record_path_, floor = release_floor_path_, url = version_.DownloadURL,
       announced = AnnouncedOf(version_), keys = update_keys_, downloaded = std::move(downloaded)] {
        auto checked = std::make_shared<platform::UniqueFd>();
        if (!downloaded && install::PartialOriginFor(partial, url, announced.hash_code)) return checked;
        *checked =
            install::VerifyInstaller(path, announced, keys, CurrentBounds(floor), downloaded ? &*downloaded : nullptr);
        if (checked->valid() && keys.DemandsSignature())
          install::RaiseReleaseFloor(floor, net::ReadUnsigned32(announced.version_code));
        return checked;
      });
}

// When the client cannot be stopped the shown window says that the update failed, instead of the
// launcher staying resident with nothing to do.
void CLauncher::OnClientStopped(bool stopped) {
  if (!stopped) {
    OnUpdateFailed(kInstallerNotStarted);
    return;
  }
  flow_.client_stopped = true;
  EnterStage(flow_.AfterClientStop());
}

void CLauncher::OnInstallerChecked(const std::shared_ptr<platform::UniqueFd>& checked) {
  if (!flow_.downloaded) flow_.cache_checked = true;
  if (checked != nullptr && checked->valid()) {
    checked_installer_ = checked;
    EnterStage(UpdateStage::kInstallerRun);
    return;
  }
  const UpdateStage next = flow_.AfterRejectedInstaller();
  if (next == UpdateStage::kFailed)
    OnUpdateFailed(kInstallerRejected);
  else
    EnterStage(next);
}

// The update-info file is removed after every run attempt.
void CLauncher::OnInstallerStarted(const InstallerRun& run) {
  install::DeleteFileWithRetry(update_info_path_);
  if (run.result != install::InstallerStartResult::kStarted &&
      run.result != install::InstallerStartResult::kHelperStarted)
    progress_memory_.reset();
  switch (run.result) {
    case install::InstallerStartResult::kStarted:
    case install::InstallerStartResult::kHelperStarted:
      SetStatusText(toolkit::LookupText("txt_01"));
      installer_ = run.process;
      installer_rejected_code_ =
          run.result == install::InstallerStartResult::kHelperStarted ? install::kElevationRejected : -1;
      EnterStage(UpdateStage::kSupervision);
      return;
    case install::InstallerStartResult::kNotChecked:
      // The file at the installer path is no longer the one that passed the gate.
      OnInstallerChecked(nullptr);
      return;
    case install::InstallerStartResult::kFailed: OnUpdateFailed(kInstallerNotStarted); return;
    case install::InstallerStartResult::kFolderMissing: {
      flow_.stage = UpdateStage::kFailed;
      std::string folder = install::TrimLauncherFolder(launcher_dir_);
      ReportFailure("获取安装目录失败: " + folder);
      ui::ShowMessageBox(GetHWND(), toolkit::LookupText("msg_02"), toolkit::LookupText("msg_Notice"), ui::kBoxConfirm);
      return;
    }
    case install::InstallerStartResult::kNoInstaller: return;
  }
}

// A patched installer goes through the gate like a cached one; any failure on the way leaves the full
// download to do the work, without a report.
void CLauncher::StartPatch() {
  flow_.patch_pending = false;
  RunForWindow(GetHWND(), WM_PATCH_DONE, [window = GetHWND(), patches = version_.Patches, folder = cache_folder_.dir] {
    return FetchPatchForWindow(window, patches, install::PatchPaths::InCache(folder));
  });
}

void CLauncher::OnPatchDone(install::PatchOutcome outcome) {
  platform::WriteDiagnosticLine(std::string("patch: ") + install::PatchOutcomeName(outcome) + "\r\n");
  EnterStage(flow_.AfterPatch(outcome == install::PatchOutcome::kApplied, outcome != install::PatchOutcome::kNoBase));
}

DownloadJob CLauncher::DownloadPaths() const {
  DownloadJob job;
  job.installer_path = installer_path_;
  job.record_path = partial_record_path_;
  return job;
}

// A release whose statement cannot pass is refused before any byte of it is fetched.
void CLauncher::StartDownload() {
  if (!install::AnnouncementMayPass(AnnouncedOf(version_), update_keys_, CurrentBounds(release_floor_path_))) {
    platform::WriteDiagnosticLine("gate: the release statement cannot pass; nothing is downloaded\n");
    OnUpdateFailed(kInstallerRejected);
    return;
  }
  DownloadJob job = DownloadPaths();
  job.window = GetHWND();
  SetRelease(job, version_, update_keys_);
  if (!platform::StartWorkerThread([job] { PackageDownloadThread(job); })) OnUpdateFailed(kDownloadFailed);
}

// Follows the installer through the channel and watches its end, which decides once it is over and
// the channel stayed quiet. The reader owns the channel from here on: its name goes when the reading
// stops.
void CLauncher::StartProgressReader() {
  HWND window = GetHWND();
  std::shared_ptr<platform::ChildProcess> installer = std::move(installer_);
  std::shared_ptr<install::ProgressChannel> memory = std::move(progress_memory_);
  bool started = platform::StartWorkerThread([window, installer, memory, rejected = installer_rejected_code_] {
    WindowProgressSink sink(window, rejected);
    install::InstallerEndWatch end;
    end.installer = installer.get();
    end.decides_at_once = rejected;
    install::WatchInstallerProgress(sink, *memory, install::kChannelPollInterval, end);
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
    toolkit::PostMessage(window, toolkit::WM_CLOSE, 0, 0);
  });
  if (started) return;
  if (background_done_->IsSet())
    PostMessage(toolkit::WM_CLOSE);
  else
    close_after_recheck_ = true;
}

}  // namespace launcher
