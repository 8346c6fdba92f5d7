#pragma once
// The update cache in the temporary folder: the installer file and the update-info file (the server's
// version answer, stored when a background re-check downloaded the installer).

#include <string>
#include <string_view>

namespace install {

// GetTempDir() + "/" + the file name. The temporary folder already ends in "/", so the separator is
// doubled, harmlessly, exactly as every reader, writer and deletion uses it.
std::string InstallerCachePath();
std::string UpdateInfoCachePath();

// Replaces the file's content with text, raw bytes. The text goes to a temporary file beside it that is
// then renamed over it, so a crash never leaves half a file. False when the path is empty, the file
// cannot be written (nothing is left behind then) or text is empty (the file is then empty).
bool WriteUpdateInfo(const std::string& path, std::string_view text);

// The file's content, read in pieces of at most 1024 bytes; empty when it cannot be read or is larger
// than a version answer may be (4 MiB).
std::string ReadUpdateInfo(const std::string& path);

}  // namespace install
