#include "launcher/update_flow.h"

#include <utility>

#include "install/elevation_request.h"

namespace launcher {
namespace {

Effect Do(Effect::Kind kind, std::string text = {}) { return Effect::Of(kind, std::move(text)); }
constexpr auto StartWork = Effect::Start;

Effects& operator+=(Effects& effects, Effects more) {
  for (Effect& effect : more) effects.push_back(std::move(effect));
  return effects;
}

}  // namespace

FailureTexts FailureTextsOf(FailureReason reason) {
  switch (reason) {
    case FailureReason::kDownloadFailed: return {"txt_02", "下载失败", false, nullptr};
    case FailureReason::kInstallerRejected: return {"txt_03", "更新包校验失败", false, nullptr};
    case FailureReason::kClientNotStopped:
    case FailureReason::kInstallerNotStarted:
    case FailureReason::kInstallerFailed:
    case FailureReason::kWorkerFailed: return {"txt_04", "更新失败", false, nullptr};
    case FailureReason::kNoProgressChannel: return {"txt_04", nullptr, false, nullptr};
    case FailureReason::kFolderMissing: return {nullptr, "获取安装目录失败: ", true, "msg_02"};
  }
  return {nullptr, nullptr, false, nullptr};
}

UpdateFlow::UpdateFlow(FlowIntervals intervals, std::string launcher_folder)
    : intervals_(intervals), launcher_folder_(std::move(launcher_folder)) {}

bool UpdateFlow::IsUpdating() const {
  return stage_ != UpdateStage::kDecision && stage_ != UpdateStage::kPrompt && stage_ != UpdateStage::kClosing;
}

// An update left in the cache by an earlier background re-check is offered before the server is asked;
// one whose statement can no longer pass is stale, and the server decides.
Effects UpdateFlow::Start(CachedUpdate cached, ReleaseTraits release) {
  if (stage_ != UpdateStage::kDecision) return {};
  switch (cached) {
    case CachedUpdate::kUsable: from_cache_ = true; return Offer(release);
    case CachedUpdate::kStale: return {Do(Effect::Kind::kRemoveUpdateInfo), Do(Effect::Kind::kAskServer)};
    case CachedUpdate::kNone: break;
  }
  return {Do(Effect::Kind::kAskServer)};
}

// A newer release offered to this machine makes a stored answer stale. Without one the client starts
// and the window closes: after the background re-check when there was no usable answer, unless the
// server asked for a pause that outlasts the closing wait.
Effects UpdateFlow::OnServerAnswer(const ServerAnswer& answer) {
  if (stage_ != UpdateStage::kDecision || from_cache_) return {};
  Effects effects;
  switch (answer.kind) {
    case ServerAnswer::Kind::kOffered:
      effects.push_back(Do(Effect::Kind::kRemoveUpdateInfo));
      effects += Offer(answer.release);
      return effects;
    case ServerAnswer::Kind::kNotOffered: break;
    case ServerAnswer::Kind::kUnusable:
      if (const auto delay = RecheckDelay(intervals_, answer.recheck_unit, answer.asked_wait)) {
        recheck_ = Recheck::kArmed;
        effects.push_back(Effect::ArmRecheck(*delay));
      } else {
        effects.push_back(
            Do(Effect::Kind::kLog, "the server asks for a pause of " +
                                       std::to_string(answer.asked_wait.value_or(std::chrono::seconds(0)).count()) +
                                       " s: no re-check in this run\n"));
      }
      break;
  }
  effects += StartClientAndClose();
  return effects;
}

// The update prompt; a forced release is taken without asking.
Effects UpdateFlow::Offer(ReleaseTraits release) {
  stage_ = UpdateStage::kPrompt;
  patch_pending_ = release.has_patches;
  if (release.forced) return OnPromptAnswer(true);
  return {Do(Effect::Kind::kAskUser)};
}

// Declining starts the client. A cached update goes to the gate first: its installer may be the
// release; an online one stops the client before anything is fetched.
Effects UpdateFlow::OnPromptAnswer(bool accepted) {
  if (stage_ != UpdateStage::kPrompt) return {};
  if (!accepted) return StartClientAndClose();
  return Enter(from_cache_ ? UpdateStage::kGate : UpdateStage::kClientStop);
}

Effects UpdateFlow::StartClientAndClose() {
  stage_ = UpdateStage::kClosing;
  return {Do(Effect::Kind::kStartClient), StartWork(Work::kClosingWait)};
}

Effects UpdateFlow::Enter(UpdateStage stage) {
  stage_ = stage;
  switch (stage) {
    case UpdateStage::kClientStop: return {StartWork(Work::kClientStop)};
    case UpdateStage::kPatch: patch_pending_ = false; return {StartWork(Work::kPatch)};
    case UpdateStage::kDownload: return {StartWork(Work::kDownload)};
    case UpdateStage::kGate: return {StartWork(Work::kGate)};
    case UpdateStage::kInstallerRun: return {StartWork(Work::kInstallerStart)};
    case UpdateStage::kSupervision: return {StartWork(Work::kProgressReader)};
    default: return {};
  }
}

// The installer is fetched by patch first when one may fit, once; the full download is the fallback.
// After the client stop, an installer in the cache not yet checked may spare the download; with patches
// listed the patch stage looks first (a cached installer that is a listed base is no release to run,
// and is not read whole for the gate to say so).
Effects UpdateFlow::OnClientStopped(bool stopped) {
  if (stage_ != UpdateStage::kClientStop) return {};
  if (!stopped) return Fail(FailureReason::kClientNotStopped);
  client_stopped_ = true;
  if (patch_pending_) return Enter(UpdateStage::kPatch);
  return Enter(cache_checked_ ? UpdateStage::kDownload : UpdateStage::kGate);
}

// Any failure on the way leaves the full download to do the work, unreported. A made installer goes
// to the gate; when the cached installer was no listed base, it may still be the release itself.
Effects UpdateFlow::OnPatchDone(install::PatchOutcome outcome) {
  if (stage_ != UpdateStage::kPatch) return {};
  Effects effects{Do(Effect::Kind::kLog, std::string("patch: ") + install::PatchOutcomeName(outcome) + "\r\n")};
  const bool applied = outcome == install::PatchOutcome::kApplied;
  const bool base_found = outcome != install::PatchOutcome::kNoBase;
  effects += Enter(applied || (!base_found && !cache_checked_) ? UpdateStage::kGate : UpdateStage::kDownload);
  return effects;
}

// The downloaded installer's digests were computed while its bytes arrived: the gate only opens the
// file it checks them for.
Effects UpdateFlow::OnDownloadDone(DownloadEnd end, const net::Digests& digests) {
  if (stage_ != UpdateStage::kDownload) return {};
  switch (end) {
    case DownloadEnd::kComplete: downloaded_ = digests; return Enter(UpdateStage::kGate);
    case DownloadEnd::kRefused: {
      Effects effects{Do(Effect::Kind::kLog, "gate: the release statement cannot pass; nothing is downloaded\n")};
      effects += Fail(FailureReason::kInstallerRejected);
      return effects;
    }
    case DownloadEnd::kOversized: return Fail(FailureReason::kInstallerRejected);
    case DownloadEnd::kFailed: break;
  }
  return Fail(FailureReason::kDownloadFailed);
}

Effects UpdateFlow::OnInstallerChecked(bool passed) {
  if (stage_ != UpdateStage::kGate) return {};
  if (!downloaded_) cache_checked_ = true;
  if (passed) return Enter(UpdateStage::kInstallerRun);
  return AfterRejectedInstaller();
}

// A downloaded installer that did not pass is the end; a cached or patched one is fetched anew, once
// the client is stopped.
Effects UpdateFlow::AfterRejectedInstaller() {
  if (downloaded_) return Fail(FailureReason::kInstallerRejected);
  if (!client_stopped_) return Enter(UpdateStage::kClientStop);
  return Enter(patch_pending_ ? UpdateStage::kPatch : UpdateStage::kDownload);
}

Effects UpdateFlow::OnInstallerStarted(install::InstallerStartResult result) {
  if (stage_ != UpdateStage::kInstallerRun) return {};
  switch (result) {
    case install::InstallerStartResult::kStarted:
    case install::InstallerStartResult::kHelperStarted: {
      elevated_ = result == install::InstallerStartResult::kHelperStarted;
      Effects effects{Do(Effect::Kind::kShowStatus, "txt_01")};
      effects += Enter(UpdateStage::kSupervision);
      return effects;
    }
    // The file at the installer path is no longer the one that passed the gate.
    case install::InstallerStartResult::kNotChecked: return AfterRejectedInstaller();
    case install::InstallerStartResult::kFolderMissing: return Fail(FailureReason::kFolderMissing);
    case install::InstallerStartResult::kNoInstaller:
    case install::InstallerStartResult::kFailed: break;
  }
  return Fail(FailureReason::kInstallerNotStarted);
}

Effects UpdateFlow::OnInstallerFinished() {
  if (stage_ != UpdateStage::kSupervision) return {};
  stage_ = UpdateStage::kFinished;
  return {Do(Effect::Kind::kClose)};
}

// An installer that ended without finishing failed; one that the elevation helper refused failed the gate.
Effects UpdateFlow::OnInstallerFailed(int exit_code) {
  if (stage_ != UpdateStage::kSupervision) return {};
  return Fail(elevated_ && exit_code == install::kElevationRejected ? FailureReason::kInstallerRejected
                                                                    : FailureReason::kInstallerFailed);
}

std::optional<UpdateStage> UpdateFlow::StageOf(Work work) {
  switch (work) {
    case Work::kClientStop: return UpdateStage::kClientStop;
    case Work::kPatch: return UpdateStage::kPatch;
    case Work::kDownload: return UpdateStage::kDownload;
    case Work::kGate: return UpdateStage::kGate;
    case Work::kInstallerStart: return UpdateStage::kInstallerRun;
    case Work::kProgressReader: return UpdateStage::kSupervision;
    case Work::kRecheck:
    case Work::kClosingWait: break;
  }
  return std::nullopt;
}

// A stage whose worker gives no result fails. Without a re-check the background stands on nothing:
// the closing wait ends; without a closing wait the window closes at once, or after the re-check.
Effects UpdateFlow::OnWorkerFailed(Work work) {
  switch (work) {
    case Work::kRecheck: return OnRecheckDone();
    case Work::kClosingWait:
      if (stage_ != UpdateStage::kClosing) return {};
      if (recheck_ == Recheck::kArmed || recheck_ == Recheck::kRunning) {
        close_after_recheck_ = true;
        return {};
      }
      return {Do(Effect::Kind::kClose)};
    default:
      if (StageOf(work) != stage_) return {};
      return Fail(FailureReason::kWorkerFailed);
  }
}

Effects UpdateFlow::OnRecheckTimer() {
  if (recheck_ != Recheck::kArmed) return {};
  recheck_ = Recheck::kRunning;
  return {StartWork(Work::kRecheck)};
}

Effects UpdateFlow::OnRecheckDone() {
  if (recheck_ != Recheck::kRunning) return {};
  recheck_ = Recheck::kOver;
  Effects effects{Do(Effect::Kind::kRecheckOver)};
  if (close_after_recheck_) effects.push_back(Do(Effect::Kind::kClose));
  return effects;
}

Effects UpdateFlow::OnClosingWaitOver() {
  if (stage_ != UpdateStage::kClosing) return {};
  return {Do(Effect::Kind::kClose)};
}

// The window stays open showing the failure; the client is not started.
Effects UpdateFlow::Fail(FailureReason reason) {
  if (stage_ < UpdateStage::kClientStop || stage_ > UpdateStage::kSupervision) return {};
  stage_ = UpdateStage::kFailed;
  const FailureTexts texts = FailureTextsOf(reason);
  Effects effects;
  if (texts.status_id != nullptr) effects.push_back(Do(Effect::Kind::kShowStatus, texts.status_id));
  if (texts.report != nullptr)
    effects.push_back(Do(Effect::Kind::kReport, texts.with_folder ? texts.report + launcher_folder_ : texts.report));
  if (texts.box_id != nullptr) effects.push_back(Do(Effect::Kind::kShowBox, texts.box_id));
  return effects;
}

}  // namespace launcher
