#pragma once
// The launcher window's own messages. Workers never touch controls: they reach the window only through
// its handle with these messages (lParam 0 in all of them; every handler returns 0).

#include "toolkit/loop/win_types.h"

namespace launcher {

inline constexpr UINT WM_DOWNLOAD_PROGRESS = toolkit::WM_USER + 0x100;  // wParam: percent (SendMessage)
// The installer ended without finishing; wParam: its exit code (SendMessage).
inline constexpr UINT WM_INSTALLER_FAILED = toolkit::WM_USER + 0x102;
inline constexpr UINT WM_INSTALL_ERROR = toolkit::WM_USER + 0x103;      // wParam: installer error code (post)
inline constexpr UINT WM_INSTALL_FINISHED = toolkit::WM_USER + 0x104;   // (post)
inline constexpr UINT WM_INSTALL_RANGE = toolkit::WM_USER + 0x105;      // wParam: new maximum (SendMessage)
inline constexpr UINT WM_INSTALL_PROGRESS = toolkit::WM_USER + 0x106;   // wParam: new value (SendMessage)
inline constexpr UINT WM_INSTALL_COMPONENT = toolkit::WM_USER + 0x107;  // wParam: const std::string* (SendMessage)
inline constexpr UINT WM_INSTALL_WAITING = toolkit::WM_USER + 0x108;    // (post)
inline constexpr UINT WM_INSTALL_IGNORED = toolkit::WM_USER + 0x109;    // (post)
// Results of the workers of window_job.h (wParam: the result, read with JobResult, or 0 when the worker
// gave none: see JobFailed).
inline constexpr UINT WM_CLIENT_STOPPED = toolkit::WM_USER + 0x10B;     // bool: no client runs any more
inline constexpr UINT WM_RECHECK_DONE = toolkit::WM_USER + 0x10C;       // bool: unused
inline constexpr UINT WM_INSTALLER_CHECKED = toolkit::WM_USER + 0x10D;  // shared_ptr<UniqueFd>: valid when it passed
inline constexpr UINT WM_INSTALLER_STARTED = toolkit::WM_USER + 0x10E;  // InstallerRun
inline constexpr UINT WM_PATCH_DONE = toolkit::WM_USER + 0x10F;         // install::PatchOutcome
inline constexpr UINT WM_DOWNLOAD_DONE = toolkit::WM_USER + 0x110;      // DownloadReport
inline constexpr UINT WM_READER_DONE = toolkit::WM_USER + 0x111;        // bool: unused (the reader's messages decide)
inline constexpr UINT WM_CLOSING_DUE = toolkit::WM_USER + 0x112;        // bool: unused

// The source named in every failure report of the update flow.
inline constexpr char kUpdateReportSource[] = "update";

// The one-shot timer of the background re-check after a start-up check without a usable answer.
inline constexpr UINT_PTR IDT_RETRY_CHECK = 10000;

}  // namespace launcher
