#include "launcher/package_download.h"

#include <string>

#include "install/update_cache.h"
#include "launcher/launcher_messages.h"
#include "net/resumable_download.h"
#include "net/version_check.h"
#include "toolkit/message_loop.h"

namespace launcher {
namespace {

constexpr auto kForegroundConnectTimeout = std::chrono::seconds(5);
constexpr auto kBackgroundConnectTimeout = std::chrono::seconds(2);

// Forwards a download's progress to the window as percentages, one message per step forward: a try
// that starts the file over never moves the bar back, it only holds it until the bytes catch up.
class ProgressForwarder : public net::IDownloadListener {
 public:
  explicit ProgressForwarder(HWND window) : window_(window) {}

  void OnProgress(int32_t /*user_value*/, double total, double received) override {
    const int percent = DownloadPercent(total, received);
    if (percent <= shown_) return;
    shown_ = percent;
    toolkit::SendMessage(window_, WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(percent), 0);
  }
  void OnOrigin(const net::PartialOrigin&) override {}

 private:
  HWND window_;
  int shown_ = -1;
};

net::DownloadPolicy PolicyWithConnectTimeout(std::chrono::seconds connect_timeout) {
  net::DownloadPolicy policy;
  policy.transfer.connect_timeout = connect_timeout;
  return policy;
}

}  // namespace

int DownloadPercent(double total, double received) {
  if (total == 0) return -1;
  return static_cast<int>(received / total * 100.0);
}

void PackageDownloadThread(const DownloadJob& job) {
  ProgressForwarder forwarder(job.window);
  const net::DownloadResult result = net::DownloadPackage(
      job.url, job.installer_path, nullptr, PolicyWithConnectTimeout(kForegroundConnectTimeout), &forwarder);
  if (result.outcome == net::DownloadOutcome::kComplete)
    toolkit::SendMessage(job.window, WM_DOWNLOAD_FINISHED, reinterpret_cast<WPARAM>(&result.digests), 0);
  else
    toolkit::SendMessage(job.window, WM_UPDATE_FAILED, kDownloadFailed, 0);
}

void RunBackgroundRecheck(VersionInfo& info, const std::string& installer_path, const std::string& update_info_path) {
  std::string answer;
  if (!net::RequestLatestVersion(answer)) return;
  // An unreadable answer leaves info as it was; the download then uses the address read before.
  net::ReadVersionAnswer(answer, info);

  const net::DownloadResult result = net::DownloadPackage(
      info.DownloadURL, installer_path, nullptr, PolicyWithConnectTimeout(kBackgroundConnectTimeout), nullptr);
  if (result.outcome == net::DownloadOutcome::kComplete) install::WriteUpdateInfo(update_info_path, answer);
}

}  // namespace launcher
