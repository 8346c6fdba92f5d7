#pragma once

#include <string>

namespace net {

// MD5 of the whole file as 32 lower-case hexadecimal characters; the empty text when the file cannot be
// opened or read. Memory use does not depend on the file size.
std::string GetFileMd5(const std::string& path);

}  // namespace net
