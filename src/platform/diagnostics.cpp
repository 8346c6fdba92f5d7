#include "platform/diagnostics.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/rotating_log.h"
#include "platform/write_all.h"

namespace platform {
namespace {

// Both trivially destructible: a thread may still log while the process ends.
std::mutex g_log_mutex;
RotatingLog* g_log = nullptr;

std::string_view WithoutLineEnd(std::string_view text) {
  if (text.ends_with("\r\n"))
    text.remove_suffix(2);
  else if (text.ends_with('\n'))
    text.remove_suffix(1);
  return text;
}

// "2026-12-16 14:05:01.123 +0100 [4242] ", local time.
std::string RecordPrefix() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char date[32], zone[8];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  std::strftime(zone, sizeof zone, "%z", &local);
  char prefix[80];
  std::snprintf(prefix, sizeof prefix, "%s.%03d %s [%d] ", date, static_cast<int>(millis), zone,
                static_cast<int>(::getpid()));
  return prefix;
}

void AppendToLog(std::string_view text) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log == nullptr) return;
  std::string record = RecordPrefix();
  for (char c : text) {
    record += c;
    if (c == '\n') record += '\t';
  }
  record += '\n';
  g_log->Append(record);
}

}  // namespace

void WriteDiagnosticLine(std::string_view text) {
  text = WithoutLineEnd(text);
  std::string line(text);
  line += '\n';
  // One write per line, so that lines of different threads never interleave.
  WriteAll(STDERR_FILENO, line);
  AppendToLog(text);
}

void WriteDiagnosticsLog(std::string_view text) { AppendToLog(WithoutLineEnd(text)); }

void StartDiagnosticsLog(const std::string& path, uint64_t size_limit) {
  auto* log = new RotatingLog(path, size_limit);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  delete g_log;
  g_log = log;
}

void StopDiagnosticsLog() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  delete g_log;
  g_log = nullptr;
}

}  // namespace platform
