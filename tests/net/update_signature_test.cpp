#include "net/update_signature.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "net/base64.h"
#include "support/signing_key.h"
#include "support/test_support.h"

namespace {

using test_support::kAbcSignature;
using test_support::kTestUpdatePublicKey;

// SHA-512 of "abc" (FIPS 180-2), the message of RFC 8032's example.
constexpr char kAbcSha512[] =
    "3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==";
// The public key of RFC 8032's first example: another vendor's key.
constexpr char kOtherPublicKey[] = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

std::string Text(const std::array<unsigned char, 64>& bytes) {
  return net::EncodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

net::Sha512Digest AbcDigest() {
  std::optional<std::string> bytes = net::DecodeBase64(kAbcSha512);
  net::Sha512Digest digest{};
  std::copy(bytes->begin(), bytes->end(), digest.begin());
  return digest;
}

TEST(UpdateSignature, KeysAndSignaturesMustHaveTheirExactLength) {
  EXPECT_TRUE(net::DecodePublicKey(kTestUpdatePublicKey));
  EXPECT_TRUE(net::DecodeSignature(kAbcSignature));
  for (size_t size : {0, 31, 33, 64}) EXPECT_FALSE(net::DecodePublicKey(net::EncodeBase64(std::string(size, 'k')))) << size;
  for (size_t size : {0, 32, 63, 65}) EXPECT_FALSE(net::DecodeSignature(net::EncodeBase64(std::string(size, 's')))) << size;
}

TEST(UpdateSignature, Sha512OfWhatIsLeftOnTheDescriptor) {
  test_support::TempFolder folder;
  test_support::WriteFile(folder / "file", "xyabc");
  int fd = ::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
  std::optional<net::Sha512Digest> digest = net::Sha512OfDescriptor(fd);
  ::close(fd);
  ASSERT_TRUE(digest);
  EXPECT_EQ(Text(*digest), kAbcSha512);

  // A folder opens but cannot be read.
  fd = ::open(folder.path().c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(net::Sha512OfDescriptor(fd));
  ::close(fd);
}

TEST(UpdateSignature, AKeyAcceptsOnlyItsOwnSignatureOfTheDigest) {
  const net::UpdateKey key(kTestUpdatePublicKey);
  EXPECT_TRUE(key.DemandsSignature());
  std::string flipped = kAbcSignature;
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  net::Sha512Digest other_digest = AbcDigest();
  other_digest[63] ^= 1;
  struct Case {
    const char* name;
    std::string signature;
    bool accepted;
  } const cases[] = {
      {"valid", kAbcSignature, true},
      {"missing", "", false},
      {"not base64", "not a signature", false},
      {"32 bytes", net::EncodeBase64(std::string(32, 's')), false},
      {"one bit changed", flipped, false},
      {"padding removed", std::string(kAbcSignature).substr(0, 86), false},
  };
  for (const Case& c : cases) EXPECT_EQ(key.Accepts(AbcDigest(), c.signature), c.accepted) << c.name;
  EXPECT_FALSE(key.Accepts(other_digest, kAbcSignature)) << "signature of other bytes";
  EXPECT_FALSE(net::UpdateKey(kOtherPublicKey).Accepts(AbcDigest(), kAbcSignature)) << "another vendor's key";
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
