#pragma once
// Fetching the installer of a new release into the update cache: in the foreground on a worker thread
// that reports to the window, or silently (the background re-check, on a worker of its own) after a
// start-up check that got no usable answer.

#include <cstdint>
#include <optional>
#include <string>

#include "launcher/update_flow.h"
#include "net/resumable_download.h"
#include "net/streaming_digests.h"
#include "net/update_signature.h"
#include "net/version_info.h"
#include "toolkit/loop/win_types.h"

namespace launcher {

// What the download worker needs, copied so that it never touches the launcher object.
struct DownloadJob {
  HWND window = 0;  // 0: no progress is shown
  std::string url;
  std::string hash;  // the release's announced digest, which names it in the partial file's record
  std::string installer_path;
  std::string record_path;                        // the partial file's record (install/partial_download.h)
  net::DigestSet digests = net::DigestSet::kMd5;  // with the SHA-512 in a build that checks signatures
  std::optional<uint64_t> size_limit;             // the signed size, in a build that checks signatures
};

// Fills in the release to fetch: its address and digest, and with keys the SHA-512 digest beside the
// MD5 and the signed size as the limit.
void SetRelease(DownloadJob& job, const net::VersionInfo& info, const net::UpdateKeys& keys);

// The percentage reported for `received` of `total` bytes, truncated; -1 while the total is unknown (0).
int DownloadPercent(double total, double received);

// Forwards a download's progress to the window (when there is one) as WM_DOWNLOAD_PROGRESS percentages,
// one message per step forward: a try that starts the file over never moves the bar back, it only holds
// it until the bytes catch up.
class WindowDownloadProgress : public net::IDownloadListener {
 public:
  explicit WindowDownloadProgress(HWND window) : window_(window) {}

  void OnProgress(double total, double received) override;
  void OnOrigin(const net::PartialOrigin& /*origin*/) override {}

 private:
  HWND window_;
  int shown_ = -1;
};

// How the foreground download ended, with the digests computed while the bytes arrived.
struct DownloadReport {
  DownloadEnd end = DownloadEnd::kFailed;
  net::Digests digests;
};

// Body of the download worker: downloads job.url into the installer file (continuing a partial file of
// the same release, trying again when the network breaks off), sending WM_DOWNLOAD_PROGRESS each time a
// known percentage moves forward (each message sent and waited for; once the window is gone the sends
// return at once and the worker simply finishes its transfer). kOversized when more bytes came than
// signed.
DownloadReport DownloadForWindow(const DownloadJob& job);

// The background re-check, run once on a worker: asks the server again and, when its answer reads and
// names a release offered to this machine (newer than this launcher, and forced or within its rollout
// for rollout_bucket), reads it into info and downloads its installer into paths.installer_path the same
// way (a partial file is kept for the next start to continue); only a complete download that passes the
// gate (with keys: a signed statement within the bounds of floor_path) is kept together with the answer
// (cut after its last "}") in the update-info file, and a statement that cannot pass is not downloaded.
// Its requests say that they are background ones. Returns when it is done.
void RunBackgroundRecheck(net::VersionInfo& info, const DownloadJob& paths, const std::string& update_info_path,
                          int rollout_bucket, const net::UpdateKeys& keys, const std::string& floor_path);

}  // namespace launcher
