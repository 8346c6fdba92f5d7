#pragma once
// The launcher window's own messages. Workers never touch controls: they reach the window only through
// its handle with these messages (lParam 0 in all of them; every handler returns 0).

#include <chrono>
#include <optional>

#include "toolkit/loop/win_types.h"

namespace launcher {

inline constexpr UINT WM_DOWNLOAD_PROGRESS = toolkit::WM_USER + 0x100;  // wParam: percent (SendMessage)
// Download complete; wParam: const net::Digests* of its bytes, computed as they arrived (SendMessage).
inline constexpr UINT WM_DOWNLOAD_FINISHED = toolkit::WM_USER + 0x101;
inline constexpr UINT WM_UPDATE_FAILED = toolkit::WM_USER + 0x102;      // wParam: failure kind (SendMessage)
inline constexpr UINT WM_INSTALL_ERROR = toolkit::WM_USER + 0x103;      // wParam: installer error code (post)
inline constexpr UINT WM_INSTALL_FINISHED = toolkit::WM_USER + 0x104;   // (post)
inline constexpr UINT WM_INSTALL_RANGE = toolkit::WM_USER + 0x105;      // wParam: new maximum (SendMessage)
inline constexpr UINT WM_INSTALL_PROGRESS = toolkit::WM_USER + 0x106;   // wParam: new value (SendMessage)
inline constexpr UINT WM_INSTALL_COMPONENT = toolkit::WM_USER + 0x107;  // wParam: const std::string* (SendMessage)
inline constexpr UINT WM_INSTALL_WAITING = toolkit::WM_USER + 0x108;    // (post)
inline constexpr UINT WM_INSTALL_IGNORED = toolkit::WM_USER + 0x109;    // (post)
// Results of the workers of window_job.h (wParam: the result, read with JobResult; SendMessage).
inline constexpr UINT WM_CLIENT_STOPPED = toolkit::WM_USER + 0x10B;     // bool: no client runs any more
inline constexpr UINT WM_RECHECK_DONE = toolkit::WM_USER + 0x10C;       // bool: unused
inline constexpr UINT WM_INSTALLER_CHECKED = toolkit::WM_USER + 0x10D;  // shared_ptr<UniqueFd>: valid when it passed
inline constexpr UINT WM_INSTALLER_STARTED = toolkit::WM_USER + 0x10E;  // InstallerRun
inline constexpr UINT WM_PATCH_DONE = toolkit::WM_USER + 0x10F;         // install::PatchOutcome

// Failure kinds of WM_UPDATE_FAILED.
enum UpdateFailure : WPARAM {
  kDownloadFailed = 0,
  kInstallerRejected = 1,  // missing, or its digest does not match
  kInstallerNotStarted = 2,
};

// The source named in every failure report of the update flow.
inline constexpr char kUpdateReportSource[] = "update";

// The one-shot timer of the background re-check after a start-up check without a usable answer.
inline constexpr UINT_PTR IDT_RETRY_CHECK = 10000;

// How long the hidden launcher waits before the background re-check, and how long the closing thread
// waits for that re-check at most.
struct FlowIntervals {
  std::chrono::milliseconds retry_check{60000};
  std::chrono::milliseconds close_wait{120000};
};

// When the background re-check runs, counted from the start-up check: the re-check delay times the
// factor that unit (in [0, 1)) picks from net::kRecheckJitter, or the pause the server asked for
// (Retry-After) when that is later. Nothing when that falls outside the closing wait: the launcher is
// gone by then, so the re-check is skipped.
std::optional<std::chrono::milliseconds> RecheckDelay(const FlowIntervals& intervals, double unit,
                                                      std::optional<std::chrono::seconds> asked_wait);

// The intervals of this run. VANTIKO_RETRY_CHECK_MS, when set to a number, replaces the re-check delay
// (and shortens the closing wait to twice that), so that tests of the re-check need not wait a minute.
FlowIntervals CurrentFlowIntervals();

}  // namespace launcher
