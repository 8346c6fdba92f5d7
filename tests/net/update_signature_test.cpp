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

// RFC 8032's published signature: a message of 64 bytes, as a release statement is one of some 250.
TEST(UpdateSignature, KeysAcceptOnlyTheirOwnSignatureOfTheMessage) {
  const net::UpdateKeys keys(kTestUpdatePublicKey, "");
  EXPECT_TRUE(keys.DemandsSignature());
  std::string flipped = kAbcSignature;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  std::string other_message = AbcDigest();
  other_message[63] ^= 1;
  struct Case {
    const char* name;
    std::string signature;
    bool accepted;
  } const cases[] = {
      {"valid", kAbcSignature, true},           {"missing", "", false},
      {"not base64", "not a signature", false}, {"32 bytes", net::EncodeBase64(std::string(32, 's')), false},
      {"one bit changed", flipped, false},      {"padding removed", std::string(kAbcSignature).substr(0, 86), false},
  };
  for (const Case& c : cases) EXPECT_EQ(keys.Accepts(AbcDigest(), c.signature), c.accepted) << c.name;
  EXPECT_FALSE(keys.Accepts(other_message, kAbcSignature)) << "signature of other bytes";
  EXPECT_FALSE(keys.Accepts("", kAbcSignature)) << "empty message";
}

// Either of the two keys signs; a third key does not.
TEST(UpdateSignature, EitherKeyOfTheBuildSigns) {
  const struct {
    const char* key;
    const char* next;
    bool accepted;
  } cases[] = {
      {kTestUpdatePublicKey, "", true},
      {kOtherPublicKey, kTestUpdatePublicKey, true},
      {"", kTestUpdatePublicKey, true},
      {kOtherPublicKey, "", false},
      {kOtherPublicKey, test_support::kTestNextUpdatePublicKey, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(net::UpdateKeys(c.key, c.next).Accepts(AbcDigest(), kAbcSignature), c.accepted) << c.key << " " << c.next;
}

TEST(UpdateSignature, NoKeyDemandsNothingAndABrokenKeyAcceptsNothing) {
  EXPECT_FALSE(net::UpdateKeys("", "").DemandsSignature());
  for (const char* broken : {"x", "7Bcrk61eVjv0kyxw4SRQNMNUZ+8u/U1k6/gZaDRn4r8", "AAAA"}) {
    for (const net::UpdateKeys& keys : {net::UpdateKeys(broken, ""), net::UpdateKeys("", broken)}) {
      EXPECT_TRUE(keys.DemandsSignature()) << broken;
      EXPECT_FALSE(keys.Accepts(AbcDigest(), kAbcSignature)) << broken;
    }
  }
}

}  // namespace
