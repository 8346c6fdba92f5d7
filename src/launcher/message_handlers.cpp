// The launcher window's handlers of its own messages and of the re-check timer.

#include <string>

#include "install/component_progress.h"
#include "install/installer_gate.h"
#include "launcher/launcher.h"
#include "launcher/package_download.h"
#include "launcher/text_format.h"
#include "launcher/window_job.h"
#include "platform/diagnostics.h"
#include "stats/statistics_report.h"
#include "toolkit/loop/message_loop.h"
#include "toolkit/resource/text_table.h"
#include "ui/message_box.h"

namespace launcher {
namespace {

// wParam carries a signed int from the workers.
int Signed(WPARAM wparam) { return static_cast<int>(static_cast<intptr_t>(wparam)); }

struct FailureTexts {
  const char* reason;     // reported to the statistics endpoint
  const char* status_id;  // shown in the status line; null: unchanged
};

FailureTexts TextsOfFailure(WPARAM kind) {
  switch (kind) {
    case kDownloadFailed: return {"下载失败", "txt_02"};
    case kInstallerRejected: return {"更新包校验失败", "txt_03"};
    case kInstallerNotStarted: return {"更新失败", "txt_04"};
    default: return {"", nullptr};
  }
}

// The installer's error code that means nothing to the user.
constexpr int kIgnoredInstallerError = 5;

}  // namespace

// The background re-check runs once, for the hidden window, on a worker: a later start's request
// is answered while it waits on the server. Its end lets the closing thread go.
void CLauncher::OnRetryTimer() {
  toolkit::KillTimer(GetHWND(), IDT_RETRY_CHECK);
  RunForWindow(GetHWND(), WM_RECHECK_DONE,
               [version = version_, paths = DownloadPaths(), update_info = update_info_path_, keys = update_keys_,
                floor = release_floor_path_, done = background_done_, bucket = rollout_bucket_]() mutable {
                 RunBackgroundRecheck(version, paths, update_info, bucket, keys, floor);
                 // Set here, not by the window: the closing thread waits on it even once the window is gone.
                 done->Set();
                 return true;
               });
}

void CLauncher::OnRecheckDone() {
  if (close_after_recheck_) PostMessage(toolkit::WM_CLOSE);
}

void CLauncher::ReportFailure(const std::string& reason) {
  RunOffWindowThread([reason] { stats::SendStatistics(reason, kUpdateReportSource); });
}

void CLauncher::OnDownloadProgress(WPARAM percent) {
  if (Signed(percent) < 0) return;
  platform::WriteDiagnosticLine("----P " + std::to_string(Signed(percent)) + "\r\n");
  if (progress_ != nullptr) progress_->SetValue(Signed(percent));
}

void CLauncher::OnDownloadFinished(const net::Digests& digests) {
  flow_.downloaded = true;
  // Its digests were computed while the bytes arrived: the gate only opens the file it checks them for.
  flow_.stage = UpdateStage::kGate;
  CheckInstaller(digests);
}

// The window stays open showing the failure; the client is not started.
void CLauncher::OnUpdateFailed(WPARAM kind) {
  flow_.stage = UpdateStage::kFailed;
  FailureTexts texts = TextsOfFailure(kind);
  if (texts.status_id != nullptr) SetStatusText(toolkit::LookupText(texts.status_id));
  ReportFailure(texts.reason);
}

void CLauncher::OnInstallError(WPARAM code) {
  if (Signed(code) == kIgnoredInstallerError) return;
  std::string text = FillPlaceholder(toolkit::LookupText("lan_106"), "%d", std::to_string(Signed(code)));
  ui::ShowMessageBox(GetHWND(), text, toolkit::LookupText("lan_102"), ui::kBoxConfirm);
}

void CLauncher::OnInstallRange(WPARAM maximum) {
  if (progress_ == nullptr) return;
  progress_->SetMinValue(0);
  progress_->SetMaxValue(Signed(maximum));
  progress_->SetValue(0);
}

void CLauncher::OnInstallProgress(WPARAM value) {
  platform::WriteDiagnosticLine(std::to_string(Signed(value)) + " ----\r\n");
  if (Signed(value) < 0) return;
  if (progress_ != nullptr) progress_->SetValue(Signed(value));
  SetStatusText(toolkit::LookupText("lan_107"));
}

void CLauncher::OnInstallComponent(const std::string& text) {
  std::optional<install::ComponentProgress> progress = install::ParseComponentProgress(text);
  if (!progress) return;
  platform::WriteDiagnosticLine("----q " + std::to_string(progress->value) + "\r\n");
  if (progress_ != nullptr) progress_->SetValue(progress->value);
  SetStatusText(FillPlaceholder(toolkit::LookupText("lan_108"), "%s", progress->shown));
}

}  // namespace launcher
