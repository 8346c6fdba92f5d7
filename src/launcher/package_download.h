#pragma once
// Fetching the installer of a new release into the update cache: in the foreground on a worker thread
// that reports to the window, or silently on the window thread after a start-up check that got no
// usable answer.

#include <string>

#include "net/version_info.h"
#include "toolkit/win_types.h"

namespace launcher {

// What the download worker needs, copied so that it never touches the launcher object.
struct DownloadJob {
  HWND window = 0;
  std::string url;
  std::string installer_path;
};

// The percentage reported for `received` of `total` bytes, truncated; -1 while the total is unknown (0).
int DownloadPercent(double total, double received);

// Body of the download worker: downloads job.url into the installer file, sending WM_DOWNLOAD_PROGRESS
// on each change of a known percentage, then WM_DOWNLOAD_FINISHED when the transfer succeeded with
// HTTP 200, else WM_UPDATE_FAILED with kDownloadFailed. Every message is sent and waited for; once the
// window is gone the sends return at once and the worker simply finishes its transfer and ends.
void PackageDownloadThread(const DownloadJob& job);

// The background re-check, run once on the window thread: asks the server again and, when it answers,
// reads the answer into info and downloads its installer into installer_path; only a download that
// the server answered with 200 is kept, together with the answer (cut after its last "}") in the
// update-info file. Returns when it is done; the caller then sets the background-done event.
void RunBackgroundRecheck(VersionInfo& info, const std::string& installer_path, const std::string& update_info_path);

}  // namespace launcher
