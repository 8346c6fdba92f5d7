#pragma once
// The update flow: where the update stands, and what the launcher does next. It is given the result
// of each step (the cached update, the server's answer, the prompt, each worker's result) and answers
// with what to do as plain data: start a worker, show a status, report a failure, start the client,
// close. It does nothing itself and holds no window: the launcher window (launcher.h) carries its
// effects out and hands it the results, so a test can drive the whole flow without a display.
//
// A result for a stage the flow is no longer in (a worker that ends after the flow moved on, a second
// failure) is ignored: it has no effect.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "install/installer_start.h"
#include "install/patched_installer.h"
#include "launcher/flow_intervals.h"
#include "net/streaming_digests.h"

namespace launcher {

// The stages, in their order. The decision and the prompt are taken while the window is created,
// before it is shown; every later stage is one worker, and the flow moves on when its result arrives.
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
  kClosing,       // no update: the client is started and the window closes (after the re-check)
  kFinished,      // the installer is done and the window closes
};

// The work that runs on a worker and hands its result back to the flow.
enum class Work {
  kClientStop,
  kPatch,
  kDownload,
  kGate,
  kInstallerStart,
  kProgressReader,
  kRecheck,      // the background re-check
  kClosingWait,  // waits for the re-check to end, at most the closing wait, then the window closes
};

// Why an update failed; each reason has its status text, its report and its box (FailureTextsOf).
enum class FailureReason {
  kDownloadFailed,
  kInstallerRejected,    // missing, its digest does not match, or its signed statement does not hold
  kClientNotStopped,     // the running client could not be stopped
  kInstallerNotStarted,  // the start failed or its authorisation was refused
  kInstallerFailed,      // the installer ended without finishing
  kNoProgressChannel,    // no channel to follow the installer could be made: it is not started
  kFolderMissing,        // the launcher folder is gone: the installer has nowhere to install
  kWorkerFailed,         // a worker threw, or no thread could be started for it
};

struct FailureTexts {
  const char* status_id;  // text id of the status line; null: unchanged
  const char* report;     // reported to the statistics endpoint; null: nothing is reported
  bool with_folder;       // the launcher folder follows the report
  const char* box_id;     // text id of a notice box shown over the window; null: none
};

FailureTexts FailureTextsOf(FailureReason reason);

// One thing to do. The launcher carries a list of them out in order.
struct Effect {
  enum class Kind {
    kAskServer,         // ask the server for the latest release now; answer with OnServerAnswer
    kAskUser,           // show the update prompt now; answer with OnPromptAnswer
    kRemoveUpdateInfo,  // the stored answer is stale
    kArmRecheck,        // the background re-check runs after delay
    kStartClient,       // the client's net helper
    kStart,             // start work on a worker
    kShowStatus,        // text: the status line's text id
    kReport,            // text: a failure report (source "update")
    kShowBox,           // text: the id of a notice box's text
    kLog,               // text: a diagnostic line
    kRecheckOver,       // the re-check ended: the closing wait need not wait for it any more
    kClose,             // close the window now
  };
  Kind kind = Kind::kClose;
  Work work = Work::kClientStop;  // kStart
  std::string text;
  std::chrono::milliseconds delay{0};  // kArmRecheck

  static Effect Of(Kind kind, std::string text = {}) {
    Effect effect;
    effect.kind = kind;
    effect.text = std::move(text);
    return effect;
  }
  static Effect Start(Work work) {
    Effect effect = Of(Kind::kStart);
    effect.work = work;
    return effect;
  }
  static Effect ArmRecheck(std::chrono::milliseconds delay) {
    Effect effect = Of(Kind::kArmRecheck);
    effect.delay = delay;
    return effect;
  }

  bool operator==(const Effect&) const = default;
};
using Effects = std::vector<Effect>;

// What the update cache holds at the start.
enum class CachedUpdate {
  kNone,    // no usable update: the server is asked
  kStale,   // an update whose signed statement can no longer pass: removed, the server is asked
  kUsable,  // an update offered to this machine, its installer cached
};

// What the flow needs to know of the release it is to install.
struct ReleaseTraits {
  bool forced = false;
  bool has_patches = false;
};

// The server's answer at the start.
struct ServerAnswer {
  enum class Kind { kOffered, kNotOffered, kUnusable } kind = Kind::kUnusable;
  ReleaseTraits release;
  // For an unusable answer: the unit (in [0, 1)) that jitters the re-check, and the pause the server
  // asked for (Retry-After), if it did.
  double recheck_unit = 0;
  std::optional<std::chrono::seconds> asked_wait;
};

// How the foreground download ended.
enum class DownloadEnd {
  kComplete,
  kRefused,    // the release statement cannot pass: nothing was fetched
  kOversized,  // more bytes came than signed
  kFailed,
};

class UpdateFlow {
 public:
  // launcher_folder: as the installer gets it, named in the report of a missing folder.
  UpdateFlow(FlowIntervals intervals, std::string launcher_folder);

  UpdateStage stage() const { return stage_; }
  // An update is under way: the window is shown exactly then.
  bool IsUpdating() const;
  // The digests computed while the installer was downloaded, for the gate; none before a download.
  const std::optional<net::Digests>& DownloadedDigests() const { return downloaded_; }
  // The installer was started through the elevation helper, whose refusal is an exit code of its own.
  bool Elevated() const { return elevated_; }
  const FlowIntervals& intervals() const { return intervals_; }

  // The decision: a usable cached update is offered first (release: its traits), else the server is asked.
  Effects Start(CachedUpdate cached, ReleaseTraits release = {});
  Effects OnServerAnswer(const ServerAnswer& answer);
  Effects OnPromptAnswer(bool accepted);

  Effects OnClientStopped(bool stopped);
  Effects OnPatchDone(install::PatchOutcome outcome);
  Effects OnDownloadDone(DownloadEnd end, const net::Digests& digests = {});
  Effects OnInstallerChecked(bool passed);
  Effects OnInstallerStarted(install::InstallerStartResult result);
  Effects OnInstallerFinished();
  Effects OnInstallerFailed(int exit_code);
  // The worker for work threw, or could not be started: its result will never come.
  Effects OnWorkerFailed(Work work);

  Effects OnRecheckTimer();
  Effects OnRecheckDone();
  Effects OnClosingWaitOver();

  // Ends the update with the reason's status, report and box; the report goes once, whatever failed.
  Effects Fail(FailureReason reason);

 private:
  enum class Recheck { kNone, kArmed, kRunning, kOver };

  Effects Offer(ReleaseTraits release);
  Effects StartClientAndClose();
  Effects Enter(UpdateStage stage);
  Effects AfterRejectedInstaller();
  // The stage whose worker this is; nothing for the background work.
  static std::optional<UpdateStage> StageOf(Work work);

  FlowIntervals intervals_;
  std::string launcher_folder_;
  UpdateStage stage_ = UpdateStage::kDecision;
  bool from_cache_ = false;     // the update found in the cache, with its installer
  bool cache_checked_ = false;  // the installer already in the cache went through the gate
  bool client_stopped_ = false;
  bool patch_pending_ = false;  // the answer lists patches, and none was tried yet
  bool elevated_ = false;       // the installer started through the elevation helper
  std::optional<net::Digests> downloaded_;
  Recheck recheck_ = Recheck::kNone;
  bool close_after_recheck_ = false;  // no closing wait could run: the window closes after the re-check
};

}  // namespace launcher
