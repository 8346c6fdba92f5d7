/*
 * Writes diagnostics as single lines to stderr and, while a log is started, to a rotating file. A
 * text loses one trailing line end and is escaped, so that it cannot spill into a second line;
 * AppendToLog then adds the time and process id, which the stderr copy lacks. One mutex guards the
 * log pointer, so threads can log while another starts or stops the log.
 */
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
// Owned here and used only under g_log_mutex; null while no log is started, and then AppendToLog
// drops the line.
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

// The length of the valid UTF-8 sequence at the start of text (2 to 4 bytes) and its code point; 0 when
// it is not one (cut short, overlong, a surrogate, beyond U+10FFFF).
size_t DecodeMultiByte(std::string_view text, char32_t* code_point) {
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length;
  char32_t value;
  char32_t smallest;
  // C0 and C1 could only begin overlong forms, and leads above F4 only values beyond U+10FFFF, so
  // they are refused at once.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // Catches overlong forms the lead byte lets through: E0 80 AF decodes to 0x2F, below the 0x800
  // that three bytes must reach.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code_point = value;
  return length;
}

void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, value);
  out += text;
}

void AppendToLog(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log == nullptr) return;
  // The prefix is made under the lock, so records are stamped in the order they are appended.
  g_log->Append(RecordPrefix() + line + '\n');
}

}  // namespace

std::string EscapeDiagnosticText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x80) {
      char32_t code_point = 0;
      const size_t length = DecodeMultiByte(text.substr(i), &code_point);
      if (length == 0) {
        // Only this one byte is escaped; decoding resumes at the next, so a valid character after
        // a broken sequence survives.
        AppendHex(out, "\\x", byte, 2);
        ++i;
      } else if (code_point <= 0x9F || code_point == 0x2028 || code_point == 0x2029) {
        AppendHex(out, "\\u", code_point, 4);
        i += length;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (byte) {
      // Doubled so that escapes stay unambiguous: a real newline gives \n, while a backslash
      // followed by n gives \\n.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F)
          AppendHex(out, "\\x", byte, 2);
        else
          out += static_cast<char>(byte);
    }
    ++i;
  }
  return out;
}

void WriteDiagnosticLine(std::string_view text) {
  const std::string line = EscapeDiagnosticText(WithoutLineEnd(text));
  // One write per line, so that lines of different threads never interleave.
  WriteAll(STDERR_FILENO, line + '\n');
  AppendToLog(line);
}

void WriteDiagnosticsLog(std::string_view text) { AppendToLog(EscapeDiagnosticText(WithoutLineEnd(text))); }

void StartDiagnosticsLog(const std::string& path, uint64_t size_limit) {
  // Constructed before the lock is taken, so logging threads do not wait for it; a log already
  // started is deleted and replaced.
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
