#include "launcher/launcher.h"

#include "install/installer_progress.h"
#include "install/local_files.h"
#include "install/net_helper.h"
#include "install/partial_download.h"
#include "install/release_floor.h"
#include "install/update_cache.h"
#include "launcher/release_note.h"
#include "launcher/run_request.h"
#include "launcher/window_job.h"
#include "toolkit/resource/text_table.h"

namespace launcher {
namespace {

constexpr char kLanguageFile[] = "lan_cn.xml";

template <typename Control>
Control* FindAs(toolkit::CPaintManagerUI& pm, const char* name) {
  return dynamic_cast<Control*>(pm.FindControl(name));
}

}  // namespace

CLauncher::CLauncher(net::UpdateKeys update_keys, int rollout_bucket)
    : update_keys_(std::move(update_keys)),
      cache_folder_(install::GetUpdateCacheFolder()),
      installer_path_(install::InstallerCachePath(cache_folder_.dir)),
      update_info_path_(install::UpdateInfoCachePath(cache_folder_.dir)),
      partial_record_path_(install::PartialRecordCachePath(cache_folder_.dir)),
      release_floor_path_(install::ReleaseFloorPath(cache_folder_.dir)),
      launcher_dir_(install::GetModuleDir()),
      background_done_(std::make_shared<platform::ManualResetEvent>(true)),
      intervals_(CurrentFlowIntervals()),
      rollout_bucket_(rollout_bucket) {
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

  if (ResumeCachedUpdate()) {
    updating_ = true;
    return;
  }
  if (!CheckForUpdate()) return;
  if (!ConfirmUpdate()) return;
  updating_ = true;
  EnterStage(UpdateStage::kClientStop);
}

void CLauncher::PrepareShow() {
  std::string note = ShownReleaseNote(version_);
  if (notes_ != nullptr) notes_->SetText(note);
  if (toolkit::CControlUI* detail = GetPaintManager().FindControl("lay_detail")) detail->SetVisible(!note.empty());
  RECT rc;
  if (GetWindowRect(rc))
    SetWindowPos(0, 0, 0, rc.Width(), WindowHeightFor(note),
                 toolkit::SWP_NOMOVE | toolkit::SWP_NOZORDER | toolkit::SWP_NOACTIVATE);
}

LRESULT CLauncher::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case toolkit::WM_COPYDATA: OnRunRequest(reinterpret_cast<const COPYDATASTRUCT*>(lparam)); return 0;
    case toolkit::WM_TIMER:
      // Only the re-check timer is ours; any other tick is consumed without effect.
      if (wparam == IDT_RETRY_CHECK) OnRetryTimer();
      return 0;
    case WM_DOWNLOAD_PROGRESS: OnDownloadProgress(wparam); return 0;
    case WM_DOWNLOAD_FINISHED: OnDownloadFinished(*reinterpret_cast<const net::Digests*>(wparam)); return 0;
    case WM_UPDATE_FAILED: OnUpdateFailed(wparam); return 0;
    case WM_INSTALL_ERROR: OnInstallError(wparam); return 0;
    case WM_INSTALL_FINISHED: Close(1); return 0;
    case WM_INSTALL_RANGE: OnInstallRange(wparam); return 0;
    case WM_INSTALL_PROGRESS: OnInstallProgress(wparam); return 0;
    case WM_INSTALL_COMPONENT: OnInstallComponent(*reinterpret_cast<const std::string*>(wparam)); return 0;
    case WM_INSTALL_WAITING: SetStatusText(toolkit::LookupText("lan_109")); return 0;
    case WM_INSTALL_IGNORED: return 0;
    case WM_CLIENT_STOPPED: OnClientStopped(JobResult<bool>(wparam)); return 0;
    case WM_INSTALLER_CHECKED: OnInstallerChecked(JobResult<std::shared_ptr<platform::UniqueFd>>(wparam)); return 0;
    case WM_INSTALLER_STARTED: OnInstallerStarted(JobResult<InstallerRun>(wparam)); return 0;
    case WM_PATCH_DONE: OnPatchDone(JobResult<install::PatchOutcome>(wparam)); return 0;
    case WM_RECHECK_DONE: OnRecheckDone(); return 0;
    default: return CWindowBase::HandleMessage(msg, wparam, lparam);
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
