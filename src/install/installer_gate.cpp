#include "install/installer_gate.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace install {
namespace {

std::string ToLowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
  return text;
}

}  // namespace

bool DigestsPass(const net::Digests& digests, const std::string& hash_code, const net::UpdateKey& key,
                 std::string_view signature) {
  if (hash_code.empty() || digests.md5.empty() || digests.md5 != ToLowerAscii(hash_code)) return false;
  return key.Accepts(digests.sha512, signature);
}

bool VerifyInstaller(const std::string& path, const std::string& hash_code, const net::UpdateKey& key,
                     std::string_view signature) {
  if (path.empty()) return false;
  // O_NONBLOCK so that a FIFO put in the file's place cannot stall the open; only regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  // An unreadable file has empty digests, which never pass.
  const net::Digests digests = net::DigestFile(fd, key.DemandsSignature() ? net::DigestSet::kMd5AndSha512 : net::DigestSet::kMd5);
  ::close(fd);
  return DigestsPass(digests, hash_code, key, signature);
}

}  // namespace install
