#include "install/installer_gate.h"

#include <algorithm>

#include "net/file_digest.h"

namespace install {
namespace {

std::string ToLowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
  return text;
}

}  // namespace

bool VerifyInstaller(const std::string& path, const std::string& hash_code) {
  if (path.empty() || hash_code.empty()) return false;
  // An unreadable file digests to the empty text, which never equals a non-empty hash.
  return ToLowerAscii(net::GetFileMd5(path)) == ToLowerAscii(hash_code);
}

}  // namespace install
