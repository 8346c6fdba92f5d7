#include "net/update_signature.h"

#include <gtest/gtest.h>

#include <string>

#include "net/base64.h"
#include "support/signing_key.h"

namespace {

using test_support::kAbcSignature;
using test_support::kTestUpdatePublicKey;

// SHA-512 of "abc" (FIPS 180-2), the message of RFC 8032's example, in base64.
constexpr char kAbcSha512[] =
    "3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==";
// The public key of RFC 8032's first example: another vendor's key.
constexpr char kOtherPublicKey[] = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

std::string AbcDigest() { return *net::DecodeBase64(kAbcSha512); }

TEST(UpdateSignature, KeysAndSignaturesMustHaveTheirExactLength) {
  EXPECT_TRUE(net::DecodePublicKey(kTestUpdatePublicKey));
  EXPECT_TRUE(net::DecodeSignature(kAbcSignature));
  for (size_t size : {0, 31, 33, 64})
    EXPECT_FALSE(net::DecodePublicKey(net::EncodeBase64(std::string(size, 'k')))) << size;
  for (size_t size : {0, 32, 63, 65})
    EXPECT_FALSE(net::DecodeSignature(net::EncodeBase64(std::string(size, 's')))) << size;
}

TEST(UpdateSignature, AKeyAcceptsOnlyItsOwnSignatureOfTheDigest) {
  const net::UpdateKey key(kTestUpdatePublicKey);
  EXPECT_TRUE(key.DemandsSignature());
  std::string flipped = kAbcSignature;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  std::string other_digest = AbcDigest();
  other_digest[63] ^= 1;
  struct Case {
    const char* name;
    std::string signature;
    bool accepted;
  } const cases[] = {
      {"valid", kAbcSignature, true},           {"missing", "", false},
      {"not base64", "not a signature", false}, {"32 bytes", net::EncodeBase64(std::string(32, 's')), false},
      {"one bit changed", flipped, false},      {"padding removed", std::string(kAbcSignature).substr(0, 86), false},
  };
  for (const Case& c : cases) EXPECT_EQ(key.Accepts(AbcDigest(), c.signature), c.accepted) << c.name;
  EXPECT_FALSE(key.Accepts(other_digest, kAbcSignature)) << "signature of other bytes";
  EXPECT_FALSE(net::UpdateKey(kOtherPublicKey).Accepts(AbcDigest(), kAbcSignature)) << "another vendor's key";
  EXPECT_FALSE(key.Accepts("", kAbcSignature)) << "no digest computed";
}

TEST(UpdateSignature, NoKeyDemandsNothingAndABrokenKeyAcceptsNothing) {
  const net::UpdateKey none("");
  EXPECT_FALSE(none.DemandsSignature());
  EXPECT_TRUE(none.Accepts(AbcDigest(), ""));
  EXPECT_TRUE(none.Accepts(AbcDigest(), "not a signature"));

  for (const char* broken : {"x", "7Bcrk61eVjv0kyxw4SRQNMNUZ+8u/U1k6/gZaDRn4r8", "AAAA"}) {
    const net::UpdateKey key(broken);
    EXPECT_TRUE(key.DemandsSignature()) << broken;
    EXPECT_FALSE(key.Accepts(AbcDigest(), kAbcSignature)) << broken;
  }
}

}  // namespace
