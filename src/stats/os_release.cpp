/*
 * Finds the display name of the operating system: the file is read with a 64 KiB limit, cut into
 * lines, and each matching assignment replaces the one before it. A failed read and a text without
 * the key end in the same fallback name.
 */
#include "stats/os_release.h"

#include "platform/bounded_read.h"

namespace stats {

namespace {

constexpr char kUnknownOs[] = "未知操作系统";
constexpr size_t kMaxOsReleaseBytes = 64 * 1024;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Shell-style value: "..." with backslash escapes, '...' literally, or a bare word.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return std::string(value.substr(1, value.size() - 2));
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // The character after a backslash is kept as it is; a backslash at the very end has nothing to
    // escape and stays.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> PrettyNameFromOsRelease(std::string_view text) {
  constexpr std::string_view kKey = "PRETTY_NAME=";
  std::optional<std::string> name;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // A last line without a newline gives npos, and npos + 1 would wrap to 0 and never shorten the
    // text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with(kKey)) name = Unquote(Trim(line.substr(kKey.size())));
  }
  return name;
}

std::string OsNameFromOsRelease(const std::string& path) {
  const std::optional<std::string> text = platform::ReadFileUpTo(path, kMaxOsReleaseBytes);
  if (!text) return kUnknownOs;
  return PrettyNameFromOsRelease(*text).value_or(kUnknownOs);
}

}  // namespace stats
