#pragma once
// The name of a crash dump file: local time as "%Y-%m-%d %H-%M-%S.dmp", computed without the C
// library's time-zone machinery so that a signal handler can call it.

#include <cstddef>
#include <cstdint>

namespace app {

// Large enough for any 64-bit time: a sign, twelve digits of year, the rest of the pattern and a NUL.
constexpr size_t kDumpFileNameSize = 40;

// Seconds east of UTC in effect now, for LocalSecondsFromUtc. Not async-signal-safe: call it early.
int64_t CurrentUtcOffsetSeconds();

// Formats the local time given as seconds since 1970-01-01 00:00 local time (UTC seconds plus the
// offset). Years below 1000 are padded to four digits, as strftime's %Y does not, so names sort.
// Async-signal-safe.
void FormatDumpFileName(int64_t local_seconds, char (&out)[kDumpFileNameSize]);

}  // namespace app
