#pragma once
// The program's diagnostic lines: one line each on standard error and, once a log is started, the
// same line with a local time stamp and the process id in a log file that support can ask for:
//   2026-12-16 14:05:01.123 +0100 [4242] the line's text
// A text is written as one line whatever it holds (EscapeDiagnosticText): texts from outside (a server's
// answer, an installer's message) can neither forge a record nor send a terminal an escape sequence. The log is a
// RotatingLog (see rotating_log.h): shared by threads and processes, 0600, renamed to "<path>.1" at its size limit.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr uint64_t kDiagnosticsLogLimit = 1024 * 1024;

// The text with every byte that could end or forge a line, or reach a terminal as a command, written as
// an escape: backslash as "\\", tab, line feed and carriage return as "\t", "\n" and "\r", other C0
// bytes, DEL and bytes that are not valid UTF-8 as "\xHH", the C1 controls and U+2028 and U+2029 as
// "\uHHHH". Everything else stays as it is.
std::string EscapeDiagnosticText(std::string_view text);

// Writes text to standard error as one line: a final "\r\n" (or "\n") is dropped, the rest escaped
// (EscapeDiagnosticText) and one "\n" added, so lines never run together. Also appends it to the log,
// if any.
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
