// What the launcher window reads for the decision, and the workers it starts for the update flow
// (update_flow.h): each runs off the window thread (window_job.h) and sends its result back.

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
#include "toolkit/loop/message_loop.h"
#include "toolkit/resource/text_table.h"
#include "ui/message_box.h"

namespace launcher {
namespace {

// Only a private file of this user counts: anything else in the cache could have been put there by
// someone else.
bool CachedFileExists(const std::string& path) { return platform::OpenPrivateFile(path).valid(); }

}  // namespace

// An update left in the cache by an earlier background re-check counts only when its answer reads,
// names a release offered to this machine and its installer is there; its signed statement may have
// expired or fallen below the floor meanwhile (then it is stale).
CachedUpdate CLauncher::ReadCachedUpdate() {
  if (!CachedFileExists(update_info_path_) || !CachedFileExists(installer_path_)) return CachedUpdate::kNone;
  std::string answer = install::ReadUpdateInfo(update_info_path_);
  if (!net::ReadVersionAnswer(answer, version_)) return CachedUpdate::kNone;
  if (!IsOfferedToThisMachine(version_, rollout_bucket_)) return CachedUpdate::kNone;
  if (!install::AnnouncementMayPass(AnnouncedOf(version_), update_keys_, CurrentBounds(release_floor_path_)))
    return CachedUpdate::kStale;
  return CachedUpdate::kUsable;
}

ServerAnswer CLauncher::AskServer() {
  std::string text;
  ServerAnswer answer;
  net::RequestLatestVersion(text, net::RequestKind::kForeground, &answer.asked_wait);
  if (net::ReadVersionAnswer(text, version_)) {
    answer.kind = IsOfferedToThisMachine(version_, rollout_bucket_) ? ServerAnswer::Kind::kOffered
                                                                    : ServerAnswer::Kind::kNotOffered;
    answer.release = Release();
  } else {
    platform::SystemRandom random;
    answer.recheck_unit = platform::NextUnit(random);
  }
  return answer;
}

// The update prompt, over no window; anything but "no" takes the update.
bool CLauncher::AskUser() {
  return ui::ShowMessageBox(0, toolkit::LookupText("msg_01"), toolkit::LookupText("msg_Notice"), ui::kBoxYesNo) !=
         ui::kMsgNo;
}

void CLauncher::StartWork(Work work) {
  switch (work) {
    case Work::kClientStop:
      // The running client must end before its files are replaced.
      RunForWindow(GetHWND(), WM_CLIENT_STOPPED, [] { return install::StopClientProcess(); });
      return;
    case Work::kPatch: StartPatch(); return;
    case Work::kDownload: StartDownload(); return;
    case Work::kGate: CheckInstaller(); return;
    case Work::kInstallerStart: StartInstaller(); return;
    case Work::kProgressReader: StartProgressReader(); return;
    case Work::kRecheck: StartRecheck(); return;
    case Work::kClosingWait: StartClosingWait(); return;
  }
}

// A patched installer goes through the gate like a cached one.
void CLauncher::StartPatch() {
  RunForWindow(GetHWND(), WM_PATCH_DONE, [window = GetHWND(), patches = version_.Patches, folder = cache_folder_.dir] {
    return FetchPatchForWindow(window, patches, install::PatchPaths::InCache(folder));
  });
}

DownloadJob CLauncher::DownloadPaths() const {
  DownloadJob job;
  job.installer_path = installer_path_;
  job.record_path = partial_record_path_;
  return job;
}

// A release whose statement cannot pass is refused before any byte of it is fetched.
void CLauncher::StartDownload() {
  DownloadJob job = DownloadPaths();
  job.window = GetHWND();
  SetRelease(job, version_, update_keys_);
  RunForWindow(GetHWND(), WM_DOWNLOAD_DONE,
               [job, announced = AnnouncedOf(version_), keys = update_keys_, floor = release_floor_path_] {
                 if (!install::AnnouncementMayPass(announced, keys, CurrentBounds(floor)))
                   return DownloadReport{DownloadEnd::kRefused, {}};
                 return DownloadForWindow(job);
               });
}

// The installer runs only when it is a private file of the user whose digests match the announced
// ones (those computed while it was downloaded, else those of the checked file) and, in a build with
// a key, the release statement is signed by a key of the build and within its bounds; it is the file
// that was checked that starts. A signed release that passes raises the release floor to its version.
// A cached file whose record says that it is still partial is not read only to fail the check.
void CLauncher::CheckInstaller() {
  RunForWindow(
      GetHWND(), WM_INSTALLER_CHECKED,
      [path = installer_path_, partial = partial_record_path_, floor = release_floor_path_, url = version_.DownloadURL,
       announced = AnnouncedOf(version_), keys = update_keys_, downloaded = flow_.DownloadedDigests()] {
        auto checked = std::make_shared<platform::UniqueFd>();
        if (!downloaded && install::PartialOriginFor(partial, url, announced.hash_code)) return checked;
        *checked =
            install::VerifyInstaller(path, announced, keys, CurrentBounds(floor), downloaded ? &*downloaded : nullptr);
        if (checked->valid() && keys.DemandsSignature())
          install::RaiseReleaseFloor(floor, net::ReadUnsigned32(announced.version_code));
        return checked;
      });
}

void CLauncher::OnInstallerChecked(WPARAM wparam) {
  Route<std::shared_ptr<platform::UniqueFd>>(Work::kGate, wparam,
                                             [&](const std::shared_ptr<platform::UniqueFd>& checked) {
                                               const bool passed = checked != nullptr && checked->valid();
                                               if (passed) checked_installer_ = checked;
                                               return flow_.OnInstallerChecked(passed);
                                             });
}

// The channel is made before the installer starts, so that the name it gets is already ours. Without
// one the installer could not be followed, so it is not started. The update-info file is removed
// after every run attempt.
void CLauncher::StartInstaller() {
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
    Apply(flow_.Fail(FailureReason::kNoProgressChannel));
    return;
  }
  progress_channel_ = options.channel;
  RunForWindow(GetHWND(), WM_INSTALLER_STARTED,
               [path = installer_path_, checked = std::move(checked_installer_), folder = launcher_dir_, options,
                record = install::BaseDigestRecordCachePath(cache_folder_.dir), update_info = update_info_path_] {
                 // What passed is the base of the next update's patch: its digest is known now.
                 install::KeepBaseDigest(checked->get(), options.announced.hash_code, record);
                 InstallerRun run;
                 run.result = install::StartInstaller(path, checked->get(), folder, options, run.process.get());
                 install::DeleteFileWithRetry(update_info);
                 return run;
               });
}

void CLauncher::OnInstallerStarted(WPARAM wparam) {
  Route<InstallerRun>(Work::kInstallerStart, wparam, [&](const InstallerRun& run) {
    if (run.result == install::InstallerStartResult::kStarted ||
        run.result == install::InstallerStartResult::kHelperStarted)
      installer_ = run.process;
    else
      progress_memory_.reset();
    return flow_.OnInstallerStarted(run.result);
  });
}

// Follows the installer through the channel and watches its end, which decides once it is over and
// the channel stayed quiet. The reader owns the channel from here on: its name goes when the reading
// stops.
void CLauncher::StartProgressReader() {
  RunForWindow(GetHWND(), WM_READER_DONE,
               [window = GetHWND(), installer = std::move(installer_), memory = std::move(progress_memory_),
                rejected = flow_.Elevated() ? install::kElevationRejected : -1] {
                 WindowProgressSink sink(window);
                 install::InstallerEndWatch end;
                 end.installer = installer.get();
                 end.decides_at_once = rejected;
                 install::WatchInstallerProgress(sink, *memory, install::kChannelPollInterval, end);
                 return true;
               });
}

// The background re-check runs once, for the hidden window, on a worker: a later start's request
// is answered while it waits on the server.
void CLauncher::StartRecheck() {
  RunForWindow(GetHWND(), WM_RECHECK_DONE,
               [version = version_, paths = DownloadPaths(), update_info = update_info_path_, keys = update_keys_,
                floor = release_floor_path_, bucket = rollout_bucket_]() mutable {
                 RunBackgroundRecheck(version, paths, update_info, bucket, keys, floor);
                 return true;
               });
}

// The window closes once the background re-check is over (at once when none is pending), or after the
// closing wait at the latest.
void CLauncher::StartClosingWait() {
  RunForWindow(GetHWND(), WM_CLOSING_DUE, [done = background_done_, wait = flow_.intervals().close_wait] {
    done->Wait(wait);
    return true;
  });
}

}  // namespace launcher
