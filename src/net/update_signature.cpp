/*
 * Decodes base64 Ed25519 keys and signatures and verifies messages with OpenSSL. UpdateKeys
 * decodes both key settings once, when it is built; Accepts then decodes the signature and tries
 * the keys in turn. A setting that does not decode leaves an empty slot, which Accepts skips.
 * Whether a signature is demanded depends on the setting texts alone, so a mistyped key does not
 * switch the demand off.
 */
#include "net/update_signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <string>

#include "net/base64.h"

namespace net {
namespace {

// These deleters let the unique_ptrs in VerifySignature free the OpenSSL objects on every return
// path.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

template <size_t N>
std::optional<std::array<unsigned char, N>> DecodeExactly(std::string_view base64) {
  std::optional<std::string> bytes = DecodeBase64(base64);
  // The size must be settled before the copy, which would otherwise write past out or leave its
  // end unset.
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<unsigned char, N> out;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

}  // namespace

std::optional<Ed25519PublicKey> DecodePublicKey(std::string_view base64) { return DecodeExactly<32>(base64); }

std::optional<Ed25519Signature> DecodeSignature(std::string_view base64) { return DecodeExactly<64>(base64); }

bool VerifySignature(const Ed25519PublicKey& key, std::string_view message, const Ed25519Signature& signature) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Ed25519 hashes its message itself: no digest is named.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
    // A failed setup can queue errors too, so this early return clears them as the normal path
    // does.
    ERR_clear_error();
    return false;
  }
  // Compared with 1 because OpenSSL may also return a negative value for an error, which a plain
  // truth test would take for success.
  bool valid = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                                reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  // A refused signature leaves an entry on the thread's error queue, where a later TLS transfer on this
  // thread would take it for its own error.
  ERR_clear_error();
  return valid;
}

UpdateKeys::UpdateKeys(std::string_view key_text, std::string_view next_key_text)
    : demanded_(!key_text.empty() || !next_key_text.empty()),
      keys_{DecodePublicKey(key_text), DecodePublicKey(next_key_text)} {}

bool UpdateKeys::Accepts(std::string_view message, std::string_view signature_text) const {
  const std::optional<Ed25519Signature> signature = DecodeSignature(signature_text);
  if (!signature) return false;
  for (const std::optional<Ed25519PublicKey>& key : keys_)
    if (key && VerifySignature(*key, message, *signature)) return true;
  return false;
}

}  // namespace net
