// The update flow without a window: from each stage, each result leads to its next stage and effects;
// a result for a stage the flow is no longer in changes nothing; a worker that gives no result fails
// its stage, and a failure is reported once.

#include "launcher/update_flow.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace launcher {
namespace {

using std::chrono::milliseconds;
using Kind = Effect::Kind;

}  // namespace

// Failures print the effects by name.
void PrintTo(const Effect& effect, std::ostream* os) {
  // The kind's numeric value indexes this table, so the names must stand in the order of the
  // enumerators; a kind added without a name here would print a wrong one or read past the end.
  // The function sits outside the unnamed namespace because the test library finds it by
  // argument-dependent lookup, which would not look in there.
  static const char* const kKinds[] = {"AskServer",   "AskUser", "RemoveUpdateInfo", "ArmRecheck",
                                       "StartClient", "Start",   "ShowStatus",       "Report",
                                       "ShowBox",     "Log",     "RecheckOver",      "Close"};
  *os << kKinds[static_cast<int>(effect.kind)];
  // Work is printed as its number, so a failure that says "work 2" has to be looked up in the
  // enumeration.
  if (effect.kind == Kind::kStart) *os << "(work " << static_cast<int>(effect.work) << ")";
  if (!effect.text.empty()) *os << "(" << effect.text << ")";
  if (effect.kind == Kind::kArmRecheck) *os << "(" << effect.delay.count() << " ms)";
}

namespace {

// A re-check after about 1 s and a closing wait of 2 s. Nothing here sleeps: the values only
// decide the delay that is armed and whether a pause asked by the server still fits, as 3 s does
// not.
const FlowIntervals kIntervals{milliseconds(1000), milliseconds(2000)};
constexpr char kFolder[] = "/opt/vantiko";

// The text stays empty for kinds that carry none, and it takes part in the comparison, so an
// expected effect must name its exact text, line endings included.
Effect Do(Kind kind, std::string text = {}) { return Effect::Of(kind, std::move(text)); }
constexpr auto Start = Effect::Start;
Effect Status(const char* id) { return Do(Kind::kShowStatus, id); }
Effect Report(const std::string& text) { return Do(Kind::kReport, text); }
constexpr auto Arm = Effect::ArmRecheck;

// The first flag forces the release, which skips the prompt; the second says that patches are
// listed, which puts the patch stage ahead of the gate and the download.
const ReleaseTraits kForced{true, false};
const ReleaseTraits kAsked{false, false};
const ReleaseTraits kForcedWithPatches{true, true};
const net::Digests kDigests{"0123456789abcdef0123456789abcdef", ""};

ServerAnswer Answer(ServerAnswer::Kind kind) {
  ServerAnswer answer;
  answer.kind = kind;
  return answer;
}
ServerAnswer Offered(ReleaseTraits release) {
  ServerAnswer answer = Answer(ServerAnswer::Kind::kOffered);
  answer.release = release;
  return answer;
}
// The unit is the place within the jitter range, 0.5 being the middle, so the delay is fixed and
// the test does not depend on chance. The asked wait is the pause the server wants, if it named
// one.
ServerAnswer Unusable(double unit, std::optional<std::chrono::seconds> asked = std::nullopt) {
  ServerAnswer answer = Answer(ServerAnswer::Kind::kUnusable);
  answer.recheck_unit = unit;
  answer.asked_wait = asked;
  return answer;
}

// The way to a state of the flow, as the results that led there.
using Steps = std::function<void(UpdateFlow&)>;

// Each call builds a new flow, so no case sees what another one left behind. The effects of the
// steps on the way are dropped; only the state they lead to matters.
UpdateFlow After(const Steps& steps) {
  UpdateFlow flow(kIntervals, kFolder);
  steps(flow);
  return flow;
}

// Online, forced: the client is being stopped.
void OnlineStop(UpdateFlow& f, ReleaseTraits release = kForced) {
  // With kAsked the flow halts at the prompt instead of the client stop, and the prompt cases use
  // it for that.
  f.Start(CachedUpdate::kNone);
  f.OnServerAnswer(Offered(release));
}
// Online: the cached installer goes to the gate after the client stop.
void OnlineCacheGate(UpdateFlow& f) {
  // This holds for a release without patches; with patches listed the same result leads to the
  // patch stage, as in OnlinePatch.
  OnlineStop(f);
  f.OnClientStopped(true);
}
// Rejecting the cached installer leads straight to the download because the client has already
// been stopped.
void OnlineDownload(UpdateFlow& f) {
  OnlineCacheGate(f);
  f.OnInstallerChecked(false);
}
// The same stage as OnlineCacheGate but with a different past: the file at the gate is now the
// downloaded one, so a rejection ends the update instead of starting a download.
void DownloadedGate(UpdateFlow& f) {
  OnlineDownload(f);
  f.OnDownloadDone(DownloadEnd::kComplete, kDigests);
}
void InstallerRun(UpdateFlow& f) {
  DownloadedGate(f);
  f.OnInstallerChecked(true);
}
// How the installer was started has to be remembered during supervision, because the exit code
// install::kElevationRejected means a refused package only after a start through the helper. The
// default is a direct start.
void Supervision(UpdateFlow& f, install::InstallerStartResult started = install::InstallerStartResult::kStarted) {
  InstallerRun(f);
  f.OnInstallerStarted(started);
}
// Cached, forced: its installer is at the gate before the client is stopped.
void CachedGate(UpdateFlow& f, ReleaseTraits release = kForced) { f.Start(CachedUpdate::kUsable, release); }
// Here the flow already knows that the cached installer is bad, so once the client has stopped it
// goes to the download, where OnlineStop would lead to the gate first.
void CachedRejectedStop(UpdateFlow& f) {
  CachedGate(f);
  f.OnInstallerChecked(false);
}
// The patch stage is reached before the cached installer has been checked, which decides what a
// missing base leads to: the gate is still worth trying.
void OnlinePatch(UpdateFlow& f) {
  OnlineStop(f, kForcedWithPatches);
  f.OnClientStopped(true);
}
void Failed(UpdateFlow& f) {
  OnlineDownload(f);
  f.OnDownloadDone(DownloadEnd::kFailed);
}
// Leaves two things pending, the armed re-check and the closing wait, and their ends can come in
// either order.
void ClosingWithRecheck(UpdateFlow& f) {
  f.Start(CachedUpdate::kNone);
  f.OnServerAnswer(Unusable(0.5));
}

// One line of the transition table: given brings a new flow to the stage, result delivers one more
// event, and next and effects say what must follow. Effects are compared as a sequence, so their
// order counts.
struct Row {
  const char* name;
  Steps given;
  std::function<Effects(UpdateFlow&)> result;
  UpdateStage next;
  Effects effects;
};

TEST(UpdateFlowTest, EachStageAndResult) {
  using install::InstallerStartResult;
  using install::PatchOutcome;
  // Unit 0.5 gives the unjittered 1000 ms, which is below the 2000 ms closing wait, so the
  // optional holds a value and may be dereferenced. Using the real function ties the row to the
  // flow passing on its unit and intervals, while the arithmetic has its own test.
  const milliseconds jittered = *RecheckDelay(kIntervals, 0.5, std::nullopt);
  // What a rejection at the gate leads to depends on where the file came from. A cached one
  // checked before the client stop leads to that stop and then to the download, a patched one goes
  // straight to the download, and a downloaded one ends the update, as there is nothing left to
  // fall back on. Failures differ in their effects too: a missing folder brings a box and a report
  // but no status, and a missing progress channel brings a status but no report.
  const Row rows[] = {
      // The decision.
      {"nothing cached asks the server",
       [](UpdateFlow&) {},
       [](UpdateFlow& f) { return f.Start(CachedUpdate::kNone); },
       UpdateStage::kDecision,
       {Do(Kind::kAskServer)}},
      {"a stale cached update goes, and the server is asked",
       [](UpdateFlow&) {},
       [](UpdateFlow& f) { return f.Start(CachedUpdate::kStale); },
       UpdateStage::kDecision,
       {Do(Kind::kRemoveUpdateInfo), Do(Kind::kAskServer)}},
      {"a forced cached update goes to the gate without asking",
       [](UpdateFlow&) {},
       [](UpdateFlow& f) { return f.Start(CachedUpdate::kUsable, kForced); },
       UpdateStage::kGate,
       {Start(Work::kGate)}},
      {"a cached update is asked for",
       [](UpdateFlow&) {},
       [](UpdateFlow& f) { return f.Start(CachedUpdate::kUsable, kAsked); },
       UpdateStage::kPrompt,
       {Do(Kind::kAskUser)}},
      {"an offered release makes the stored answer stale and is asked for",
       [](UpdateFlow& f) { f.Start(CachedUpdate::kNone); },
       [](UpdateFlow& f) { return f.OnServerAnswer(Offered(kAsked)); },
       UpdateStage::kPrompt,
       {Do(Kind::kRemoveUpdateInfo), Do(Kind::kAskUser)}},
      {"a forced release stops the client at once",
       [](UpdateFlow& f) { f.Start(CachedUpdate::kNone); },
       [](UpdateFlow& f) { return f.OnServerAnswer(Offered(kForced)); },
       UpdateStage::kClientStop,
       {Do(Kind::kRemoveUpdateInfo), Start(Work::kClientStop)}},
      {"no newer release starts the client and closes",
       [](UpdateFlow& f) { f.Start(CachedUpdate::kNone); },
       [](UpdateFlow& f) { return f.OnServerAnswer(Answer(ServerAnswer::Kind::kNotOffered)); },
       UpdateStage::kClosing,
       {Do(Kind::kStartClient), Start(Work::kClosingWait)}},
      {"no usable answer arms the re-check",
       [](UpdateFlow& f) { f.Start(CachedUpdate::kNone); },
       [](UpdateFlow& f) { return f.OnServerAnswer(Unusable(0.5)); },
       UpdateStage::kClosing,
       {Arm(jittered), Do(Kind::kStartClient), Start(Work::kClosingWait)}},
      {"a pause longer than the closing wait skips the re-check",
       [](UpdateFlow& f) { f.Start(CachedUpdate::kNone); },
       [](UpdateFlow& f) { return f.OnServerAnswer(Unusable(0.5, std::chrono::seconds(3))); },
       UpdateStage::kClosing,
       {Do(Kind::kLog, "the server asks for a pause of 3 s: no re-check in this run\n"), Do(Kind::kStartClient),
        Start(Work::kClosingWait)}},
      // The prompt.
      {"yes to an online update stops the client",
       [](UpdateFlow& f) { OnlineStop(f, kAsked); },
       [](UpdateFlow& f) { return f.OnPromptAnswer(true); },
       UpdateStage::kClientStop,
       {Start(Work::kClientStop)}},
      {"yes to a cached update goes to the gate",
       [](UpdateFlow& f) { CachedGate(f, kAsked); },
       [](UpdateFlow& f) { return f.OnPromptAnswer(true); },
       UpdateStage::kGate,
       {Start(Work::kGate)}},
      {"no starts the client and closes",
       [](UpdateFlow& f) { CachedGate(f, kAsked); },
       [](UpdateFlow& f) { return f.OnPromptAnswer(false); },
       UpdateStage::kClosing,
       {Do(Kind::kStartClient), Start(Work::kClosingWait)}},
      // The client stop.
      {"online: the cached installer may spare the download",
       [](UpdateFlow& f) { OnlineStop(f); },
       [](UpdateFlow& f) { return f.OnClientStopped(true); },
       UpdateStage::kGate,
       {Start(Work::kGate)}},
      {"cached and rejected: fetched whole",
       CachedRejectedStop,
       [](UpdateFlow& f) { return f.OnClientStopped(true); },
       UpdateStage::kDownload,
       {Start(Work::kDownload)}},
      {"listed patches come first",
       [](UpdateFlow& f) { OnlineStop(f, kForcedWithPatches); },
       [](UpdateFlow& f) { return f.OnClientStopped(true); },
       UpdateStage::kPatch,
       {Start(Work::kPatch)}},
      {"a client that would not stop",
       [](UpdateFlow& f) { OnlineStop(f); },
       [](UpdateFlow& f) { return f.OnClientStopped(false); },
       UpdateStage::kFailed,
       {Status("txt_04"), Report("更新失败")}},
      // The patch.
      {"a made installer goes to the gate",
       OnlinePatch,
       [](UpdateFlow& f) { return f.OnPatchDone(PatchOutcome::kApplied); },
       UpdateStage::kGate,
       {Do(Kind::kLog, "patch: applied\r\n"), Start(Work::kGate)}},
      {"no listed base: the unchecked cached installer may be the release",
       OnlinePatch,
       [](UpdateFlow& f) { return f.OnPatchDone(PatchOutcome::kNoBase); },
       UpdateStage::kGate,
       {Do(Kind::kLog, "patch: no listed base in the cache\r\n"), Start(Work::kGate)}},
      {"a patch that failed falls back to the download, unreported",
       OnlinePatch,
       [](UpdateFlow& f) { return f.OnPatchDone(PatchOutcome::kDownloadFailed); },
       UpdateStage::kDownload,
       {Do(Kind::kLog, "patch: download failed\r\n"), Start(Work::kDownload)}},
      {"no base, and the cached installer already failed the gate",
       [](UpdateFlow& f) {
         // The rejection comes before the client stop and must be remembered through the patch
         // stage. Without that memory kNoBase would send the same bad cached file to the gate
         // again, as it rightly does in the row where the file is still unchecked.
         f.Start(CachedUpdate::kUsable, kForcedWithPatches);
         f.OnInstallerChecked(false);
         f.OnClientStopped(true);
       },
       [](UpdateFlow& f) { return f.OnPatchDone(PatchOutcome::kNoBase); },
       UpdateStage::kDownload,
       {Do(Kind::kLog, "patch: no listed base in the cache\r\n"), Start(Work::kDownload)}},
      // The download.
      {"a complete download goes to the gate",
       OnlineDownload,
       [](UpdateFlow& f) { return f.OnDownloadDone(DownloadEnd::kComplete, kDigests); },
       UpdateStage::kGate,
       {Start(Work::kGate)}},
      {"a failed download",
       OnlineDownload,
       [](UpdateFlow& f) { return f.OnDownloadDone(DownloadEnd::kFailed); },
       UpdateStage::kFailed,
       {Status("txt_02"), Report("下载失败")}},
      {"more bytes than signed fail the gate",
       OnlineDownload,
       [](UpdateFlow& f) { return f.OnDownloadDone(DownloadEnd::kOversized); },
       UpdateStage::kFailed,
       {Status("txt_03"), Report("更新包校验失败")}},
      {"a statement that cannot pass fetches nothing",
       OnlineDownload,
       [](UpdateFlow& f) { return f.OnDownloadDone(DownloadEnd::kRefused); },
       UpdateStage::kFailed,
       {Do(Kind::kLog, "gate: the release statement cannot pass; nothing is downloaded\n"), Status("txt_03"),
        Report("更新包校验失败")}},
      // The gate.
      {"passed: the installer starts",
       DownloadedGate,
       [](UpdateFlow& f) { return f.OnInstallerChecked(true); },
       UpdateStage::kInstallerRun,
       {Start(Work::kInstallerStart)}},
      {"a downloaded installer rejected ends the update",
       DownloadedGate,
       [](UpdateFlow& f) { return f.OnInstallerChecked(false); },
       UpdateStage::kFailed,
       {Status("txt_03"), Report("更新包校验失败")}},
      {"a cached installer rejected before the client stop",
       [](UpdateFlow& f) { CachedGate(f); },
       [](UpdateFlow& f) { return f.OnInstallerChecked(false); },
       UpdateStage::kClientStop,
       {Start(Work::kClientStop)}},
      {"a patched installer rejected is fetched whole",
       [](UpdateFlow& f) {
         // The installer made from patches is now at the gate. Its rejection is not final, since
         // the whole installer can still be downloaded, and the client needs no second stop.
         OnlinePatch(f);
         f.OnPatchDone(PatchOutcome::kApplied);
       },
       [](UpdateFlow& f) { return f.OnInstallerChecked(false); },
       UpdateStage::kDownload,
       {Start(Work::kDownload)}},
      {"a cached installer rejected, patches listed: the client stops first",
       [](UpdateFlow& f) { f.Start(CachedUpdate::kUsable, kForcedWithPatches); },
       [](UpdateFlow& f) { return f.OnInstallerChecked(false); },
       UpdateStage::kClientStop,
       {Start(Work::kClientStop)}},
      // The installer's start.
      {"started",
       InstallerRun,
       [](UpdateFlow& f) { return f.OnInstallerStarted(InstallerStartResult::kStarted); },
       UpdateStage::kSupervision,
       {Status("txt_01"), Start(Work::kProgressReader)}},
      {"started through the helper",
       InstallerRun,
       [](UpdateFlow& f) { return f.OnInstallerStarted(InstallerStartResult::kHelperStarted); },
       UpdateStage::kSupervision,
       {Status("txt_01"), Start(Work::kProgressReader)}},
      {"not started",
       InstallerRun,
       [](UpdateFlow& f) { return f.OnInstallerStarted(InstallerStartResult::kFailed); },
       UpdateStage::kFailed,
       {Status("txt_04"), Report("更新失败")}},
      {"the launcher folder is gone",
       InstallerRun,
       [](UpdateFlow& f) { return f.OnInstallerStarted(InstallerStartResult::kFolderMissing); },
       UpdateStage::kFailed,
       {Report(std::string("获取安装目录失败: ") + kFolder), Do(Kind::kShowBox, "msg_02")}},
      {"a downloaded file changed since the gate",
       InstallerRun,
       [](UpdateFlow& f) { return f.OnInstallerStarted(InstallerStartResult::kNotChecked); },
       UpdateStage::kFailed,
       {Status("txt_03"), Report("更新包校验失败")}},
      {"a cached file changed since the gate: stop the client, fetch anew",
       [](UpdateFlow& f) {
         // The cached file passes the gate and goes to the installer's start with the client still
         // running. When the start finds the file changed, the client therefore has to be stopped
         // before the download, whereas a downloaded file in the same position fails the update.
         CachedGate(f);
         f.OnInstallerChecked(true);
       },
       [](UpdateFlow& f) { return f.OnInstallerStarted(InstallerStartResult::kNotChecked); },
       UpdateStage::kClientStop,
       {Start(Work::kClientStop)}},
      {"no channel to follow it",
       InstallerRun,
       [](UpdateFlow& f) { return f.Fail(FailureReason::kNoProgressChannel); },
       UpdateStage::kFailed,
       {Status("txt_04")}},
      // The supervision.
      {"finished",
       [](UpdateFlow& f) { Supervision(f); },
       [](UpdateFlow& f) { return f.OnInstallerFinished(); },
       UpdateStage::kFinished,
       {Do(Kind::kClose)}},
      {"ended without finishing",
       [](UpdateFlow& f) { Supervision(f); },
       [](UpdateFlow& f) { return f.OnInstallerFailed(1); },
       UpdateStage::kFailed,
       {Status("txt_04"), Report("更新失败")}},
      {"the helper's refusal code from a direct start is a failure",
       [](UpdateFlow& f) { Supervision(f); },
       [](UpdateFlow& f) { return f.OnInstallerFailed(install::kElevationRejected); },
       UpdateStage::kFailed,
       {Status("txt_04"), Report("更新失败")}},
      {"the helper refused the installer",
       [](UpdateFlow& f) { Supervision(f, InstallerStartResult::kHelperStarted); },
       [](UpdateFlow& f) { return f.OnInstallerFailed(install::kElevationRejected); },
       UpdateStage::kFailed,
       {Status("txt_03"), Report("更新包校验失败")}},
      // The hidden launcher's background.
      {"the re-check's timer",
       ClosingWithRecheck,
       [](UpdateFlow& f) { return f.OnRecheckTimer(); },
       UpdateStage::kClosing,
       {Start(Work::kRecheck)}},
      {"the re-check's end lets the closing wait go",
       [](UpdateFlow& f) {
         // The timer has to fire first: it turns the armed re-check into a running one, and only
         // then is there an end to report. The closing wait is still running, so the effects hold
         // no kClose.
         ClosingWithRecheck(f);
         f.OnRecheckTimer();
       },
       [](UpdateFlow& f) { return f.OnRecheckDone(); },
       UpdateStage::kClosing,
       {Do(Kind::kRecheckOver)}},
      {"the closing wait's end",
       ClosingWithRecheck,
       [](UpdateFlow& f) { return f.OnClosingWaitOver(); },
       UpdateStage::kClosing,
       {Do(Kind::kClose)}},
  };
  // Covers the result and the state it leaves. The trace adds the row's name to a failure, which
  // would otherwise show only the shared lines below.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateFlow flow = After(row.given);
    // This call delivers the event, so it must come before the stage is read; the other way round
    // the check would see the stage that the given steps led to.
    EXPECT_EQ(row.result(flow), row.effects);
    EXPECT_EQ(flow.stage(), row.next);
  }
}

// Every result the flow takes, with the stage it belongs to.
struct Result {
  // The stage is the one in which the flow accepts the result. Supervision has several entries,
  // because the installer's end, its failure and the reader's failure all belong to it.
  const char* name;
  UpdateStage stage;
  std::function<Effects(UpdateFlow&)> give;
};

// The list is built on the first call and shared by reference afterwards. That is sound because
// the entries keep no state: each one works on the flow it is handed.
const std::vector<Result>& StageResults() {
  static const std::vector<Result> results = {
      {"server answer", UpdateStage::kDecision, [](UpdateFlow& f) { return f.OnServerAnswer(Offered(kForced)); }},
      {"prompt answer", UpdateStage::kPrompt, [](UpdateFlow& f) { return f.OnPromptAnswer(true); }},
      {"client stopped", UpdateStage::kClientStop, [](UpdateFlow& f) { return f.OnClientStopped(true); }},
      {"patch done", UpdateStage::kPatch, [](UpdateFlow& f) { return f.OnPatchDone(install::PatchOutcome::kApplied); }},
      {"download done", UpdateStage::kDownload,
       [](UpdateFlow& f) { return f.OnDownloadDone(DownloadEnd::kComplete, kDigests); }},
      {"installer checked", UpdateStage::kGate, [](UpdateFlow& f) { return f.OnInstallerChecked(true); }},
      {"installer started", UpdateStage::kInstallerRun,
       [](UpdateFlow& f) { return f.OnInstallerStarted(install::InstallerStartResult::kStarted); }},
      {"installer finished", UpdateStage::kSupervision, [](UpdateFlow& f) { return f.OnInstallerFinished(); }},
      {"installer failed", UpdateStage::kSupervision, [](UpdateFlow& f) { return f.OnInstallerFailed(1); }},
      {"client stop's worker failed", UpdateStage::kClientStop,
       [](UpdateFlow& f) { return f.OnWorkerFailed(Work::kClientStop); }},
      {"download's worker failed", UpdateStage::kDownload,
       [](UpdateFlow& f) { return f.OnWorkerFailed(Work::kDownload); }},
      {"reader's worker failed", UpdateStage::kSupervision,
       [](UpdateFlow& f) { return f.OnWorkerFailed(Work::kProgressReader); }},
  };
  return results;
}

// A result that arrives when the flow has moved on (a worker that ended late, a second failure, a
// prompt answer after the update ended) changes nothing.
TEST(UpdateFlowTest, AResultForAnotherStageIsIgnored) {
  // The closing state has its re-check armed and the finished state has already asked to close, so
  // a late result is also tried against flows that have nothing more to do for the update.
  const std::pair<const char*, Steps> states[] = {
      {"prompt", [](UpdateFlow& f) { OnlineStop(f, kAsked); }},
      {"client stop", [](UpdateFlow& f) { OnlineStop(f); }},
      {"patch", OnlinePatch},
      {"download", OnlineDownload},
      {"gate", DownloadedGate},
      {"installer run", InstallerRun},
      {"supervision", [](UpdateFlow& f) { Supervision(f); }},
      {"failed", Failed},
      {"closing", ClosingWithRecheck},
      {"finished",
       [](UpdateFlow& f) {
         Supervision(f);
         f.OnInstallerFinished();
       }},
  };
  for (const auto& [state, steps] : states) {
    // Pairs every state with every result. The flow is rebuilt for each pair, since a result that
    // wrongly moved it would otherwise spoil the checks that follow.
    for (const Result& result : StageResults()) {
      UpdateFlow flow = After(steps);
      const UpdateStage before = flow.stage();
      // In its own stage the result is valid and would move the flow; the transition table covers
      // that case.
      if (result.stage == before) continue;
      // Both checks are needed: a result could change the stage without asking for an effect, or
      // ask for an effect and leave the stage as it was.
      EXPECT_EQ(result.give(flow), Effects{}) << result.name << " in " << state;
      EXPECT_EQ(flow.stage(), before) << result.name << " in " << state;
    }
    // A failure belongs to the stages that run a worker only.
    UpdateFlow flow = After(steps);
    // The range test relies on the order of the UpdateStage enumerators, with the worker stages
    // lying together between kClientStop and kSupervision. Of the states above, prompt, failed,
    // closing and finished get past it. A stage inserted in or moved out of that range changes
    // which states are checked here.
    if (flow.stage() >= UpdateStage::kClientStop && flow.stage() <= UpdateStage::kSupervision) continue;
    const UpdateStage before = flow.stage();
    EXPECT_EQ(flow.Fail(FailureReason::kInstallerRejected), Effects{}) << state;
    EXPECT_EQ(flow.stage(), before) << state;
  }
}

// A stage whose worker threw or never started shows the failure and reports it once; the same
// worker's failure or any other failure after that changes nothing.
TEST(UpdateFlowTest, AWorkerWithoutResultFailsItsStageOnce) {
  // Each worker is paired with steps that end in the stage it serves, because a failure from a
  // worker of another stage would be ignored.
  const std::pair<Work, Steps> cases[] = {
      {Work::kClientStop, [](UpdateFlow& f) { OnlineStop(f); }},
      {Work::kPatch, OnlinePatch},
      {Work::kDownload, OnlineDownload},
      {Work::kGate, DownloadedGate},
      {Work::kInstallerStart, InstallerRun},
      {Work::kProgressReader, [](UpdateFlow& f) { Supervision(f); }},
  };
  for (const auto& [work, steps] : cases) {
    UpdateFlow flow = After(steps);
    // The status and the report are the general ones whichever worker is lost: a gate worker
    // without a result shows txt_04, not the txt_03 of a rejected installer. The extra parentheses
    // keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(flow.OnWorkerFailed(work), (Effects{Status("txt_04"), Report("更新失败")})) << static_cast<int>(work);
    EXPECT_EQ(flow.stage(), UpdateStage::kFailed);
    EXPECT_TRUE(flow.IsUpdating()) << "the window stays, showing it";
    // The flow is now in kFailed, so a repeated or late failure finds no stage to fail. The three
    // calls try the three ways in: a lost worker, a direct failure and the installer's own end.
    EXPECT_EQ(flow.OnWorkerFailed(work), Effects{});
    EXPECT_EQ(flow.Fail(FailureReason::kDownloadFailed), Effects{});
    EXPECT_EQ(flow.OnInstallerFailed(1), Effects{});
  }
}

// The hidden launcher closes after the re-check: without a closing wait it closes when the re-check
// ends, or at once when none is pending; a re-check that never ran still lets the closing wait go.
TEST(UpdateFlowTest, TheBackgroundWithoutItsWorkers) {
  // The first flow loses its closing wait while the re-check is still armed. Closing at once would
  // cut the re-check off, so the loss gives no effect and is only remembered.
  UpdateFlow waiting = After(ClosingWithRecheck);
  EXPECT_EQ(waiting.OnWorkerFailed(Work::kClosingWait), Effects{});
  EXPECT_EQ(waiting.OnRecheckTimer(), Effects{Start(Work::kRecheck)});
  // The first timer used up the armed re-check, so a second one must not start another worker.
  EXPECT_EQ(waiting.OnRecheckTimer(), Effects{}) << "once";
  // The re-check's end now has to do both jobs: it reports itself over and, as no closing wait is
  // left to do so, closes the launcher. With the wait still running, kRecheckOver would come
  // alone.
  EXPECT_EQ(waiting.OnRecheckDone(), (Effects{Do(Kind::kRecheckOver), Do(Kind::kClose)}));
  EXPECT_EQ(waiting.OnRecheckDone(), Effects{});

  // An answer that offers nothing newer arms no re-check, so the closing wait is all that keeps
  // this launcher open.
  UpdateFlow no_recheck = After([](UpdateFlow& f) {
    f.Start(CachedUpdate::kNone);
    f.OnServerAnswer(Answer(ServerAnswer::Kind::kNotOffered));
  });
  // With no re-check pending, the loss of the wait closes the launcher directly; otherwise nothing
  // would ever ask it to close.
  EXPECT_EQ(no_recheck.OnWorkerFailed(Work::kClosingWait), Effects{Do(Kind::kClose)});
  EXPECT_EQ(no_recheck.OnRecheckTimer(), Effects{});

  // The opposite loss: the re-check's worker fails while the closing wait goes on. The failure
  // counts as the re-check's end, so that the wait is not held up, and closing is left to the
  // wait.
  UpdateFlow failed_recheck = After(ClosingWithRecheck);
  failed_recheck.OnRecheckTimer();
  EXPECT_EQ(failed_recheck.OnWorkerFailed(Work::kRecheck), Effects{Do(Kind::kRecheckOver)});
}

// One online update from the start to the installer's end, as the window carries it out.
TEST(UpdateFlowTest, AnOnlineUpdateFromStartToEnd) {
  UpdateFlow flow(kIntervals, kFolder);
  // One entry per call, so the comparison at the end also shows which call gave which effects, not
  // just their overall order.
  std::vector<Effects> seen;
  seen.push_back(flow.Start(CachedUpdate::kNone));
  // Asking the server is not yet updating; the flow counts as updating once the user has agreed.
  EXPECT_FALSE(flow.IsUpdating());
  seen.push_back(flow.OnServerAnswer(Offered(kAsked)));
  seen.push_back(flow.OnPromptAnswer(true));
  EXPECT_TRUE(flow.IsUpdating());
  seen.push_back(flow.OnClientStopped(true));
  // The cached installer is tried first and rejected here, which is why the gate appears twice in
  // the expected list, once before and once after the download.
  seen.push_back(flow.OnInstallerChecked(false));
  seen.push_back(flow.OnDownloadDone(DownloadEnd::kComplete, kDigests));
  // Stops the test if there are no digests, since the next line dereferences them. They are read
  // while the flow is at the gate, the point where the downloaded file is checked against them.
  ASSERT_TRUE(flow.DownloadedDigests());
  EXPECT_EQ(flow.DownloadedDigests()->md5, kDigests.md5) << "the gate checks the digests of the download";
  seen.push_back(flow.OnInstallerChecked(true));
  seen.push_back(flow.OnInstallerStarted(install::InstallerStartResult::kStarted));
  seen.push_back(flow.OnInstallerFinished());
  const std::vector<Effects> expected = {
      {Do(Kind::kAskServer)},
      {Do(Kind::kRemoveUpdateInfo), Do(Kind::kAskUser)},
      {Start(Work::kClientStop)},
      {Start(Work::kGate)},
      {Start(Work::kDownload)},
      {Start(Work::kGate)},
      {Start(Work::kInstallerStart)},
      {Status("txt_01"), Start(Work::kProgressReader)},
      {Do(Kind::kClose)},
  };
  // Compares the whole run at once, so a missing, extra or reordered step in any call fails here.
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(flow.stage(), UpdateStage::kFinished);
}

}  // namespace
}  // namespace launcher
