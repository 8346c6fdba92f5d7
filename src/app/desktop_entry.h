#pragma once
// The text of a freedesktop Desktop Entry file that starts a program, with the escaping and quoting
// rules of that format.

#include <string>
#include <string_view>

namespace app {

struct DesktopEntry {
  std::string name;
  std::string comment;
  std::string program;      // absolute path of the executable, started without arguments
  std::string working_dir;  // the folder it starts in
};

// A value of type string: backslash, newline, tab and carriage return escaped; a leading blank as "\s"
// so that it is not taken for the blank after "=".
std::string EscapeDesktopString(std::string_view value);

// The Exec value that runs program: the path as one double-quoted argument (with '"', '`', '$' and '\'
// escaped inside the quotes and '%' doubled, so it is no field code), then escaped as a string value.
std::string DesktopExecValue(std::string_view program);

// The whole file, "[Desktop Entry]" group with Type=Application, Name, Comment, Exec and Path.
std::string FormatDesktopEntry(const DesktopEntry& entry);

}  // namespace app
