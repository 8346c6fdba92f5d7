#pragma once
// The vendor's signature of a release: Ed25519 over its statement (net/release_statement.h), which
// holds the installer's SHA-512 digest, so that a file of any size is verified in one streaming pass.
// Keys and signatures travel in base64.

#include <array>
#include <optional>
#include <string_view>

namespace net {

using Ed25519PublicKey = std::array<unsigned char, 32>;
using Ed25519Signature = std::array<unsigned char, 64>;

// The base64 of exactly 32 (key) or 64 (signature) bytes, else nullopt.
std::optional<Ed25519PublicKey> DecodePublicKey(std::string_view base64);
std::optional<Ed25519Signature> DecodeSignature(std::string_view base64);

// True exactly when signature is key's valid Ed25519 signature of message.
bool VerifySignature(const Ed25519PublicKey& key, std::string_view message, const Ed25519Signature& signature);

// The keys a build carries: the vendor's key and the next one, which launchers carry before the vendor
// signs with it, so that the key can be replaced without leaving any launcher behind.
class UpdateKeys {
 public:
  // The build's key settings. Both empty demand nothing; otherwise a signature is demanded, and a
  // setting that is not a key's base64 accepts none.
  UpdateKeys(std::string_view key_text, std::string_view next_key_text);

  bool DemandsSignature() const { return demanded_; }

  // True when signature_text is the base64 of a valid signature of message by either key.
  bool Accepts(std::string_view message, std::string_view signature_text) const;

 private:
  bool demanded_;
  std::optional<Ed25519PublicKey> keys_[2];
};

}  // namespace net
