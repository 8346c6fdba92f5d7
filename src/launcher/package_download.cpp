#include "launcher/package_download.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "install/update_cache.h"
#include "launcher/launcher_messages.h"
#include "net/libcurl_transfer.h"
#include "net/version_check.h"
#include "toolkit/message_loop.h"

namespace launcher {
namespace {

constexpr long kForegroundConnectTimeoutSeconds = 5;
constexpr long kBackgroundConnectTimeoutSeconds = 2;

// Forwards a download's progress to the window as percentages, one message per change.
class ProgressForwarder : public Utils::CLibcurlCallback {
 public:
  explicit ProgressForwarder(HWND window) : window_(window) {}

  void OnProgress(int32_t /*user_value*/, double total, double received) override {
    int percent = DownloadPercent(total, received);
    if (percent < 0) return;
    toolkit::SendMessage(window_, WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(percent), 0);
  }

 private:
  HWND window_;
};

void PrepareTransfer(Utils::CLibcurlTransfer& transfer, long connect_timeout_seconds) {
  curl_easy_setopt(transfer.Handle(), CURLOPT_USERAGENT, Utils::kUserAgent);
  curl_easy_setopt(transfer.Handle(), CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
}

}  // namespace

int DownloadPercent(double total, double received) {
  if (total == 0) return -1;
  return static_cast<int>(received / total * 100.0);
}

void PackageDownloadThread(const DownloadJob& job) {
  ProgressForwarder forwarder(job.window);
  Utils::CLibcurlTransfer transfer;
  PrepareTransfer(transfer, kForegroundConnectTimeoutSeconds);
  transfer.SetCallback(&forwarder, 0);
  bool ok = transfer.DownloadFile(job.url, job.installer_path);
  // A file that cannot be created fails before any traffic; its response code is then 0.
  bool finished = ok && transfer.LastResult() == CURLE_OK && transfer.ResponseCode() == 200;
  if (finished)
    toolkit::SendMessage(job.window, WM_DOWNLOAD_FINISHED, 0, 0);
  else
    toolkit::SendMessage(job.window, WM_UPDATE_FAILED, kDownloadFailed, 0);
}

void RunBackgroundRecheck(VersionInfo& info, const std::string& installer_path, const std::string& update_info_path) {
  std::string answer;
  if (!net::RequestLatestVersion(answer)) return;
  // An unreadable answer leaves info as it was; the download then uses the address read before.
  net::ReadVersionAnswer(answer, info);

  Utils::CLibcurlTransfer transfer;
  PrepareTransfer(transfer, kBackgroundConnectTimeoutSeconds);
  if (!transfer.DownloadFile(info.DownloadURL, installer_path)) return;
  if (transfer.ResponseCode() != 200) {
    // An error page is no installer: keep nothing of it.
    std::error_code ignored;
    std::filesystem::remove(installer_path, ignored);
    return;
  }
  install::WriteUpdateInfo(update_info_path, answer);
}

}  // namespace launcher
