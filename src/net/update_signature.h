#pragma once
// The vendor's signature of an installer: Ed25519 over the 64-byte SHA-512 digest of the installer file,
// so that a file of any size is verified in one streaming pass. Keys and signatures travel in base64.

#include <array>
#include <optional>
#include <string_view>

namespace net {

using Sha512Digest = std::array<unsigned char, 64>;
using Ed25519PublicKey = std::array<unsigned char, 32>;
using Ed25519Signature = std::array<unsigned char, 64>;

// The base64 of exactly 32 (key) or 64 (signature) bytes, else nullopt.
std::optional<Ed25519PublicKey> DecodePublicKey(std::string_view base64);
std::optional<Ed25519Signature> DecodeSignature(std::string_view base64);

// SHA-512 of what is left to read from the descriptor, in pieces of constant size; nullopt on a read
// error. The descriptor stays open.
std::optional<Sha512Digest> Sha512OfDescriptor(int fd);

// True exactly when signature is key's valid Ed25519 signature of the 64 digest bytes.
bool VerifyDigestSignature(const Ed25519PublicKey& key, const Sha512Digest& digest, const Ed25519Signature& signature);

// What a build demands of an installer beyond its MD5 digest.
class UpdateKey {
 public:
  // key_text: the build's key setting. Empty demands nothing; any other text demands a signature, and
  // one that is not a key's base64 accepts none.
  explicit UpdateKey(std::string_view key_text);

  bool DemandsSignature() const { return demanded_; }

  // True when no signature is demanded, or when signature_text is the base64 of this key's valid
  // signature of digest.
  bool Accepts(const Sha512Digest& digest, std::string_view signature_text) const;

 private:
  bool demanded_;
  std::optional<Ed25519PublicKey> key_;
};

}  // namespace net
