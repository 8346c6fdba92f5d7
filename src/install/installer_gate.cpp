#include "install/installer_gate.h"

#include <algorithm>

#include "platform/private_file.h"

namespace install {
namespace {

std::string ToLowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return text;
}

}  // namespace

bool DigestsPass(const net::Digests& digests, const std::string& hash_code, const net::UpdateKey& key,
                 std::string_view signature) {
  if (hash_code.empty() || digests.md5.empty() || digests.md5 != ToLowerAscii(hash_code)) return false;
  return key.Accepts(digests.sha512, signature);
}

platform::UniqueFd VerifyInstaller(const std::string& path, const std::string& hash_code, const net::UpdateKey& key,
                                   std::string_view signature, const net::Digests* downloaded) {
  if (path.empty()) return platform::UniqueFd();
  platform::UniqueFd fd = platform::OpenPrivateFile(path);
  if (!fd.valid()) return fd;
  // An unreadable file has empty digests, which never pass.
  const net::Digests digests =
      downloaded != nullptr
          ? *downloaded
          : net::DigestFile(fd.get(), key.DemandsSignature() ? net::DigestSet::kMd5AndSha512 : net::DigestSet::kMd5);
  return DigestsPass(digests, hash_code, key, signature) ? std::move(fd) : platform::UniqueFd();
}

}  // namespace install
