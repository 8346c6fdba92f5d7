#include "launcher/package_download.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "install/installer_gate.h"
#include "install/local_files.h"
#include "install/partial_download.h"
#include "install/update_cache.h"
#include "launcher/launcher_messages.h"
#include "launcher/newer_release.h"
#include "net/version_check.h"
#include "toolkit/loop/message_loop.h"

namespace launcher {
namespace {

constexpr auto kForegroundConnectTimeout = std::chrono::seconds(5);
constexpr auto kBackgroundConnectTimeout = std::chrono::seconds(2);

// Keeps the partial file's record beside it before any byte of an answer lands.
class InstallerListener : public WindowDownloadProgress {
 public:
  explicit InstallerListener(const DownloadJob& job) : WindowDownloadProgress(job.window), job_(job) {}

  void OnOrigin(const net::PartialOrigin& origin) override {
    install::WritePartialRecord(job_.record_path, {job_.url, job_.hash, origin});
  }

 private:
  const DownloadJob& job_;
};

// Fetches the installer, continuing a partial file of the same release. The record goes once the file
// is complete or gone: there is nothing left to continue.
net::DownloadResult DownloadInstaller(const DownloadJob& job, net::RequestKind kind) {
  InstallerListener listener(job);
  net::DownloadPolicy policy;
  policy.transfer.kind = kind;
  policy.transfer.connect_timeout =
      kind == net::RequestKind::kForeground ? kForegroundConnectTimeout : kBackgroundConnectTimeout;
  policy.digests = job.digests;
  policy.size_limit = job.size_limit;
  const std::optional<net::PartialOrigin> resume = install::PartialOriginFor(job.record_path, job.url, job.hash);
  net::DownloadResult result =
      net::DownloadPackage(job.url, job.installer_path, resume ? &*resume : nullptr, policy, &listener);
  if (result.outcome == net::DownloadOutcome::kComplete || result.outcome == net::DownloadOutcome::kWriteFailed) {
    std::error_code ignored;
    std::filesystem::remove(job.record_path, ignored);
  }
  return result;
}

}  // namespace

void SetRelease(DownloadJob& job, const net::VersionInfo& info, const net::UpdateKeys& keys) {
  job.url = info.DownloadURL;
  job.hash = info.HashCode;
  job.digests = keys.DemandsSignature() ? net::DigestSet::kMd5AndSha512 : net::DigestSet::kMd5;
  job.size_limit = install::SignedSizeLimit(AnnouncedOf(info), keys);
}

int DownloadPercent(double total, double received) {
  if (total == 0) return -1;
  return static_cast<int>(received / total * 100.0);
}

void WindowDownloadProgress::OnProgress(double total, double received) {
  const int percent = DownloadPercent(total, received);
  if (window_ == 0 || percent <= shown_) return;
  shown_ = percent;
  toolkit::SendMessage(window_, WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(percent), 0);
}

DownloadReport DownloadForWindow(const DownloadJob& job) {
  const net::DownloadResult result = DownloadInstaller(job, net::RequestKind::kForeground);
  switch (result.outcome) {
    case net::DownloadOutcome::kComplete: return {DownloadEnd::kComplete, result.digests};
    case net::DownloadOutcome::kOversized: return {DownloadEnd::kOversized, {}};
    default: return {DownloadEnd::kFailed, {}};
  }
}

void RunBackgroundRecheck(net::VersionInfo& info, const DownloadJob& paths, const std::string& update_info_path,
                          int rollout_bucket, const net::UpdateKeys& keys, const std::string& floor_path) {
  std::string answer;
  if (!net::RequestLatestVersion(answer, net::RequestKind::kBackground)) return;
  // Only a release this launcher would install on this machine is worth its download: an unreadable
  // answer, or one that names this release, an older one or one not rolled out to this machine, leaves
  // the cache as it is; so does a statement that cannot pass.
  if (!net::ReadVersionAnswer(answer, info) || !IsOfferedToThisMachine(info, rollout_bucket)) return;
  const install::AnnouncedInstaller announced = AnnouncedOf(info);
  if (!install::AnnouncementMayPass(announced, keys, CurrentBounds(floor_path))) return;
  DownloadJob job = paths;
  job.window = 0;
  SetRelease(job, info, keys);
  const net::DownloadResult result = DownloadInstaller(job, net::RequestKind::kBackground);
  if (result.outcome != net::DownloadOutcome::kComplete) return;
  // An installer that would be refused is not kept for the next start.
  if (!install::VerifyInstaller(job.installer_path, announced, keys, CurrentBounds(floor_path), &result.digests)
           .valid()) {
    install::DeleteFileWithRetry(job.installer_path);
    return;
  }
  install::WriteUpdateInfo(update_info_path, answer);
}

}  // namespace launcher
