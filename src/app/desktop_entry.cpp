/*
 * Builds the text of a desktop entry in memory, passing each caller-supplied value through string
 * escaping so that a line break in it cannot start a new key.
 */
#include "app/desktop_entry.h"

namespace app {

std::string EscapeDesktopString(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      // Only a leading blank needs the escape; later ones are kept as they are.
      case ' ': escaped += i == 0 ? "\\s" : " "; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The two layers multiply backslashes: /opt/a$b is first quoted as "/opt/a\$b" and then written as
// "/opt/a\\$b", and a backslash in the path ends up as four.
std::string DesktopExecValue(std::string_view program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // Quoting comes second when the file is read, so the string escaping is applied on top of it.
  return EscapeDesktopString(quoted);
}

std::string FormatDesktopEntry(const DesktopEntry& entry) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         EscapeDesktopString(entry.name) +
         "\n"
         "Comment=" +
         EscapeDesktopString(entry.comment) +
         "\n"
         "Exec=" +
         DesktopExecValue(entry.program) +
         "\n"
         "Path=" +
         EscapeDesktopString(entry.working_dir) + "\n";
}

}  // namespace app
