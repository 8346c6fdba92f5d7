#pragma once
// The program's diagnostic lines: one line each on standard error and, once a log is started, the
// same line with a local time stamp and the process id in a log file that support can ask for:
//   2026-12-16 14:05:01.123 +0100 [4242] the line's text
// Line breaks inside a text continue the record on lines that begin with a tab, so that every line
// that begins with a time stamp begins a record. The log is a RotatingLog (see rotating_log.h): shared
// by threads and processes, 0600, renamed to "<path>.1" at its size limit.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint64_t kDiagnosticsLogLimit = 1024 * 1024;

// Writes text to standard error as one line; a final "\r\n" (or "\n") becomes "\n", and a text
// without a line end gets one, so lines never run together. Also appends it to the log, if any.
void WriteDiagnosticLine(std::string_view text);

// Appends text to the log only, for records that standard error never carried (which process
// started, and why it ended). Nothing happens without a log.
void WriteDiagnosticsLog(std::string_view text);

// From now on every diagnostic line also goes to the log file at path (created when missing; its
// folder must exist). Replaces a log started before.
void StartDiagnosticsLog(const std::string& path, uint64_t size_limit = kDiagnosticsLogLimit);

// Diagnostic lines go to standard error only again.
void StopDiagnosticsLog();

}  // namespace platform
