#pragma once
// The vendor's signature of an installer: Ed25519 over the 64-byte SHA-512 digest of the installer file
// (net/streaming_digests.h), so that a file of any size is verified in one streaming pass. Keys and
// signatures travel in base64.

#include <array>
#include <optional>
#include <string_view>

namespace net {

using Ed25519PublicKey = std::array<unsigned char, 32>;
using Ed25519Signature = std::array<unsigned char, 64>;

// The base64 of exactly 32 (key) or 64 (signature) bytes, else nullopt.
std::optional<Ed25519PublicKey> DecodePublicKey(std::string_view base64);
std::optional<Ed25519Signature> DecodeSignature(std::string_view base64);

// True exactly when signature is key's valid Ed25519 signature of the digest bytes.
bool VerifyDigestSignature(const Ed25519PublicKey& key, std::string_view digest, const Ed25519Signature& signature);

// What a build demands of an installer beyond its MD5 digest.
class UpdateKey {
 public:
  // key_text: the build's key setting. Empty demands nothing; any other text demands a signature, and
  // one that is not a key's base64 accepts none.
  explicit UpdateKey(std::string_view key_text);

  bool DemandsSignature() const { return demanded_; }

  // True when no signature is demanded, or when sha512 is a SHA-512 digest (64 raw bytes) and
  // signature_text the base64 of this key's valid signature of it.
  bool Accepts(std::string_view sha512, std::string_view signature_text) const;

 private:
  bool demanded_;
  std::optional<Ed25519PublicKey> key_;
};

}  // namespace net
