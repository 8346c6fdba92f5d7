/*
 * Connects the update flow to the window: messages come in, the flow answers each with a list of
 * effects, and Apply carries them out. Results of workers pass through Route, which hands the flow
 * either the result or the worker's failure, so both end in Apply. Questions to the server and the
 * user are answered inside Apply itself, and their answers yield further effects at once. The flow
 * is first started from InitWindow, after the controls are looked up, because its effects may
 * already set the status text.
 */
#include "launcher/launcher.h"

#include "install/installer_progress.h"
#include "install/installer_start.h"
#include "install/local_files.h"
#include "install/net_helper.h"
#include "install/partial_download.h"
#include "install/release_floor.h"
#include "install/update_cache.h"
#include "launcher/release_note.h"
#include "launcher/run_request.h"
#include "launcher/window_job.h"
#include "platform/diagnostics.h"
#include "toolkit/loop/message_loop.h"
#include "toolkit/resource/text_table.h"
#include "ui/message_box.h"

namespace launcher {
namespace {

constexpr char kLanguageFile[] = "lan_cn.xml";

// Null both when the skin has no control of that name and when the control is of another type, so
// the pointers kept from it are tested before use.
template <typename Control>
Control* FindAs(toolkit::CPaintManagerUI& pm, const char* name) {
  return dynamic_cast<Control*>(pm.FindControl(name));
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here:
// cache_folder_ must stay declared before the paths built from it, and launcher_dir_ before flow_.
CLauncher::CLauncher(net::UpdateKeys update_keys, int rollout_bucket)
    : update_keys_(std::move(update_keys)),
      cache_folder_(install::GetUpdateCacheFolder()),
      installer_path_(install::InstallerCachePath(cache_folder_.dir)),
      update_info_path_(install::UpdateInfoCachePath(cache_folder_.dir)),
      partial_record_path_(install::PartialRecordCachePath(cache_folder_.dir)),
      release_floor_path_(install::ReleaseFloorPath(cache_folder_.dir)),
      launcher_dir_(install::GetModuleDir()),
      background_done_(std::make_shared<platform::ManualResetEvent>(true)),
      rollout_bucket_(rollout_bucket),
      flow_(CurrentFlowIntervals(), install::TrimLauncherFolder(launcher_dir_)) {
  toolkit::LoadTextTable(kLanguageFile);
}

CLauncher::~CLauncher() {
  // An installer still running from a folder made for this run only keeps its open file.
  install::RemoveRunOnlyFolder(cache_folder_);
  if (!progress_channel_.empty()) install::RemoveProgressChannel(progress_channel_);
  toolkit::PostQuitMessage(0);
}

void CLauncher::InitWindow() {
  status_ = FindAs<toolkit::CLabelUI>(GetPaintManager(), "Lab_Content");
  progress_ = FindAs<toolkit::CProgressUI>(GetPaintManager(), "prog_Update");
  notes_ = FindAs<toolkit::CRichEditUI>(GetPaintManager(), "edt_content");

  // A statement of its own, because Release() describes version_ as last read and C++ does not fix
  // the order in which arguments are evaluated.
  const CachedUpdate cached = ReadCachedUpdate();
  Apply(flow_.Start(cached, Release()));
}

void CLauncher::PrepareShow() {
  std::string note = ShownReleaseNote(version_);
  if (notes_ != nullptr) notes_->SetText(note);
  if (toolkit::CControlUI* detail = GetPaintManager().FindControl("lay_detail")) detail->SetVisible(!note.empty());
  RECT rc;
  // Only the height changes: the width is passed back as it was, and the zero position is ignored
  // because of SWP_NOMOVE.
  if (GetWindowRect(rc))
    SetWindowPos(0, 0, 0, rc.Width(), WindowHeightFor(note),
                 toolkit::SWP_NOMOVE | toolkit::SWP_NOZORDER | toolkit::SWP_NOACTIVATE);
}

LRESULT CLauncher::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case toolkit::WM_COPYDATA: OnRunRequest(reinterpret_cast<const COPYDATASTRUCT*>(lparam)); return 0;
    case toolkit::WM_TIMER:
      // Only the re-check timer is ours, and it fires once; any other tick is consumed without effect.
      if (wparam == IDT_RETRY_CHECK) {
        // Stopped before the flow is told, so the timer cannot tick again while the effects are
        // carried out.
        toolkit::KillTimer(GetHWND(), IDT_RETRY_CHECK);
        Apply(flow_.OnRecheckTimer());
      }
      return 0;
    case WM_DOWNLOAD_PROGRESS: OnDownloadProgress(wparam); return 0;
    case WM_INSTALL_ERROR: OnInstallError(wparam); return 0;
    case WM_INSTALL_RANGE: OnInstallRange(wparam); return 0;
    case WM_INSTALL_PROGRESS: OnInstallProgress(wparam); return 0;
    // wparam holds the address of a string, which has to stay alive until this call returns.
    case WM_INSTALL_COMPONENT: OnInstallComponent(*reinterpret_cast<const std::string*>(wparam)); return 0;
    case WM_INSTALL_WAITING: SetStatusText(toolkit::LookupText("lan_109")); return 0;
    case WM_INSTALL_IGNORED: return 0;
    case WM_INSTALL_FINISHED: Apply(flow_.OnInstallerFinished()); return 0;
    // The casts bring back a signed code: -1 sent as a WPARAM arrives as a huge unsigned number
    // and becomes -1 again.
    case WM_INSTALLER_FAILED: Apply(flow_.OnInstallerFailed(static_cast<int>(static_cast<intptr_t>(wparam)))); return 0;
    case WM_CLIENT_STOPPED:
      Route<bool>(Work::kClientStop, wparam, [&](bool stopped) { return flow_.OnClientStopped(stopped); });
      return 0;
    case WM_PATCH_DONE:
      Route<install::PatchOutcome>(Work::kPatch, wparam,
                                   [&](install::PatchOutcome outcome) { return flow_.OnPatchDone(outcome); });
      return 0;
    case WM_DOWNLOAD_DONE:
      Route<DownloadReport>(Work::kDownload, wparam, [&](const DownloadReport& report) {
        return flow_.OnDownloadDone(report.end, report.digests);
      });
      return 0;
    case WM_INSTALLER_CHECKED: OnInstallerChecked(wparam); return 0;
    case WM_INSTALLER_STARTED: OnInstallerStarted(wparam); return 0;
    // The reader's own messages tell how the installer ended; its end only matters when it failed.
    case WM_READER_DONE: Route<bool>(Work::kProgressReader, wparam, [](bool) { return Effects{}; }); return 0;
    // The flag is not looked at: a re-check that ran to its end counts as done whatever it found,
    // and only a failed worker takes the other way through Route.
    case WM_RECHECK_DONE: Route<bool>(Work::kRecheck, wparam, [&](bool) { return flow_.OnRecheckDone(); }); return 0;
    case WM_CLOSING_DUE:
      Route<bool>(Work::kClosingWait, wparam, [&](bool) { return flow_.OnClosingWaitOver(); });
      return 0;
    default: return CWindowBase::HandleMessage(msg, wparam, lparam);
  }
}

// Calls itself for the two questions, so the effects of an answer are carried out before the rest
// of the list that asked.
void CLauncher::Apply(const Effects& effects) {
  for (const Effect& effect : effects) {
    switch (effect.kind) {
      case Effect::Kind::kAskServer: Apply(flow_.OnServerAnswer(AskServer())); break;
      case Effect::Kind::kAskUser: Apply(flow_.OnPromptAnswer(AskUser())); break;
      case Effect::Kind::kRemoveUpdateInfo:
        // Its retries pause: never on the window thread.
        RunOffWindowThread([path = update_info_path_] { install::DeleteFileWithRetry(path); });
        break;
      case Effect::Kind::kArmRecheck:
        toolkit::SetTimer(GetHWND(), IDT_RETRY_CHECK, static_cast<unsigned>(effect.delay.count()));
        // From here until kRecheckOver sets the event again, a re-check counts as pending for
        // whoever waits on it.
        background_done_->Reset();
        break;
      case Effect::Kind::kStartClient: install::StartNetHelper(launcher_dir_); break;
      case Effect::Kind::kStart: StartWork(effect.work); break;
      case Effect::Kind::kShowStatus: SetStatusText(toolkit::LookupText(effect.text)); break;
      case Effect::Kind::kReport: ReportFailure(effect.text); break;
      case Effect::Kind::kShowBox:
        ui::ShowMessageBox(GetHWND(), toolkit::LookupText(effect.text), toolkit::LookupText("msg_Notice"),
                           ui::kBoxConfirm);
        break;
      case Effect::Kind::kLog: platform::WriteDiagnosticLine(effect.text); break;
      case Effect::Kind::kRecheckOver: background_done_->Set(); break;
      // Posted rather than handled on the spot, so the window is not closed in the middle of this
      // loop and the remaining effects still run.
      case Effect::Kind::kClose: PostMessage(toolkit::WM_CLOSE); break;
    }
  }
}

void CLauncher::SetStatusText(const std::string& text) {
  if (status_ != nullptr) status_->SetText(text);
}

void CLauncher::OnRunRequest(const COPYDATASTRUCT* data) {
  // A later start asks for the client; the window and any update under way stay as they are.
  if (IsRunRequest(data)) install::StartNetHelper(launcher_dir_);
}

}  // namespace launcher
