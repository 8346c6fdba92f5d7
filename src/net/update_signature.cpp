#include "net/update_signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "net/base64.h"

namespace net {
namespace {

// As for the MD5 digest: the system call cost vanishes next to the hashing, and the piece stays in cache.
constexpr size_t kReadSize = 128 * 1024;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

template <size_t N>
std::optional<std::array<unsigned char, N>> DecodeExactly(std::string_view base64) {
  std::optional<std::string> bytes = DecodeBase64(base64);
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<unsigned char, N> out;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

}  // namespace

std::optional<Ed25519PublicKey> DecodePublicKey(std::string_view base64) { return DecodeExactly<32>(base64); }

std::optional<Ed25519Signature> DecodeSignature(std::string_view base64) { return DecodeExactly<64>(base64); }

std::optional<Sha512Digest> Sha512OfDescriptor(int fd) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1) return std::nullopt;
  std::vector<unsigned char> buffer(kReadSize);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n)) != 1) return std::nullopt;
  }
  Sha512Digest digest;
  unsigned size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size()) return std::nullopt;
  return digest;
}

bool VerifyDigestSignature(const Ed25519PublicKey& key, const Sha512Digest& digest, const Ed25519Signature& signature) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 hashes its message itself: no digest is named.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    ERR_clear_error();
    return false;
  }
  bool valid = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), digest.data(), digest.size()) == 1;
  // A refused signature leaves an entry on the thread's error queue, where a later TLS transfer on this
  // thread would take it for its own error.
  ERR_clear_error();
  return valid;
}

UpdateKey::UpdateKey(std::string_view key_text) : demanded_(!key_text.empty()), key_(DecodePublicKey(key_text)) {}

bool UpdateKey::Accepts(const Sha512Digest& digest, std::string_view signature_text) const {
  if (!demanded_) return true;
  std::optional<Ed25519Signature> signature = DecodeSignature(signature_text);
  return key_ && signature && VerifyDigestSignature(*key_, digest, *signature);
}

}  // namespace net
