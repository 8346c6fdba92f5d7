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

bool DigestsPass(const net::Digests& digests, const std::string& hash_code) {
  if (hash_code.empty() || digests.md5.empty()) return false;
  return digests.md5 == ToLowerAscii(hash_code);
}

bool VerifyInstaller(const std::string& path, const std::string& hash_code) {
  if (path.empty()) return false;
  net::Digests digests;
  // An unreadable file digests to the empty text, which never passes.
  digests.md5 = net::GetFileMd5(path);
  return DigestsPass(digests, hash_code);
}

}  // namespace install
