#pragma once
// Writing a file whole or not at all.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

enum class ExistingFile {
  kReplace,  // the new file takes the place of whatever is at the path
  kKeep,     // something already at the path stays untouched, and the write fails
};

// Writes content to a hidden temporary file in the path's folder with the given mode, flushes it to
// disk and moves it to path. A crash or power cut leaves either the old state or the whole new file,
// never part of one. True when the file was placed; the temporary file never stays behind.
bool WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode, ExistingFile existing);

}  // namespace platform
