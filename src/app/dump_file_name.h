#pragma once
// The name of a crash dump file: local time as "%Y-%m-%d %H-%M-%S.dmp" ("%Y-%m-%d %H-%M-%S_<n>.dmp" for the
// n-th dump of one second), computed without the C library's time-zone machinery so that a signal handler
// can call it.

#include <cstddef>
#include <cstdint>

namespace app {

// Large enough for any 64-bit time: a sign, twelve digits of year, the rest of the pattern, a number
// and a NUL.
constexpr size_t kDumpFileNameSize = 40;
// Dumps of one second beyond this many share the last name, which is then taken: no dump is written.
constexpr unsigned kMaxDumpFileNumber = 99;

// Seconds east of UTC in effect now, for LocalSecondsFromUtc. Not async-signal-safe: call it early.
int64_t CurrentUtcOffsetSeconds();

// Formats the local time given as seconds since 1970-01-01 00:00 local time (UTC seconds plus the
// offset). Years below 1000 are padded to four digits, as strftime's %Y does not, so names sort. A
// number above 1 (at most kMaxDumpFileNumber) is added as "_<number>". Async-signal-safe.
void FormatDumpFileName(int64_t local_seconds, unsigned number, char (&out)[kDumpFileNameSize]);

}  // namespace app
