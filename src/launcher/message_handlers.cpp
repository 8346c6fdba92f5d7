// What the launcher window draws of the download and of the installer, and its failure reports.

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

// The installer's error code that means nothing to the user.
constexpr int kIgnoredInstallerError = 5;

}  // namespace

// The reason is captured by value, since the worker may still run after the caller's string is
// gone.
void CLauncher::ReportFailure(const std::string& reason) {
  RunOffWindowThread([reason] { stats::SendStatistics(reason, kUpdateReportSource); });
}

// A negative percentage is dropped before it reaches the log or the bar; the bar itself may not
// exist.
void CLauncher::OnDownloadProgress(WPARAM percent) {
  if (Signed(percent) < 0) return;
  platform::WriteDiagnosticLine("----P " + std::to_string(Signed(percent)) + "\r\n");
  if (progress_ != nullptr) progress_->SetValue(Signed(percent));
}

// The code replaces "%d" in the text as a signed decimal. This message is posted, so the worker
// does not wait while the box is open.
void CLauncher::OnInstallError(WPARAM code) {
  if (Signed(code) == kIgnoredInstallerError) return;
  std::string text = FillPlaceholder(toolkit::LookupText("lan_106"), "%d", std::to_string(Signed(code)));
  ui::ShowMessageBox(GetHWND(), text, toolkit::LookupText("lan_102"), ui::kBoxConfirm);
}

// The limits are set before the value, and the value goes back to 0 because the download used the
// same bar: after a download that ended at 100, a maximum of 40 starts the bar at 0 of 40.
void CLauncher::OnInstallRange(WPARAM maximum) {
  if (progress_ == nullptr) return;
  progress_->SetMinValue(0);
  progress_->SetMaxValue(Signed(maximum));
  progress_->SetValue(0);
}

// The value counts towards the maximum set by OnInstallRange and is not a percentage. It is logged
// before the sign check, so a negative one shows in the log but changes neither bar nor status.
void CLauncher::OnInstallProgress(WPARAM value) {
  platform::WriteDiagnosticLine(std::to_string(Signed(value)) + " ----\r\n");
  if (Signed(value) < 0) return;
  if (progress_ != nullptr) progress_->SetValue(Signed(value));
  SetStatusText(toolkit::LookupText("lan_107"));
}

// Text that does not parse leaves bar and status as they were.
void CLauncher::OnInstallComponent(const std::string& text) {
  std::optional<install::ComponentProgress> progress = install::ParseComponentProgress(text);
  if (!progress) return;
  platform::WriteDiagnosticLine("----q " + std::to_string(progress->value) + "\r\n");
  if (progress_ != nullptr) progress_->SetValue(progress->value);
  SetStatusText(FillPlaceholder(toolkit::LookupText("lan_108"), "%s", progress->shown));
}

}  // namespace launcher
