#include "install/installer_gate.h"

#include <gtest/gtest.h>

#include "install_test_support.h"
#include "support/signing_key.h"

namespace install {
namespace {

// MD5 of "abc".
constexpr char kAbcDigest[] = "900150983cd24fb0d6963f7d28e17f72";

const net::UpdateKey kNoKey("");

TEST(VerifyInstallerTest, ComparesTheDigestWithoutRegardToCase) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "abc");

  EXPECT_TRUE(VerifyInstaller(path, kAbcDigest, kNoKey, ""));
  EXPECT_TRUE(VerifyInstaller(path, "900150983CD24FB0D6963F7D28E17F72", kNoKey, ""));
  EXPECT_FALSE(VerifyInstaller(path, "900150983cd24fb0d6963f7d28e17f73", kNoKey, ""));
  EXPECT_FALSE(VerifyInstaller(path, std::string(kAbcDigest) + " ", kNoKey, ""));
}

TEST(VerifyInstallerTest, EmptyHashMissingFileOrEmptyPathFail) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "");

  EXPECT_FALSE(VerifyInstaller(path, "", kNoKey, ""));  // the file exists, even with the empty text's digest
  EXPECT_FALSE(VerifyInstaller(folder / "missing", kAbcDigest, kNoKey, ""));
  EXPECT_FALSE(VerifyInstaller("", kAbcDigest, kNoKey, ""));
}

// With a key both the digest and the signature must hold, from the file and from digests computed
// during a download alike; without one the signature is not looked at.
TEST(VerifyInstallerTest, AKeyDemandsTheSignatureBesideTheDigest) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "abc");
  const net::UpdateKey key(test_support::kTestUpdatePublicKey);
  const char* signature = test_support::kAbcSignature;

  EXPECT_TRUE(VerifyInstaller(path, kAbcDigest, key, signature));
  EXPECT_FALSE(VerifyInstaller(path, kAbcDigest, key, ""));
  EXPECT_FALSE(VerifyInstaller(path, "900150983cd24fb0d6963f7d28e17f73", key, signature));
  EXPECT_TRUE(VerifyInstaller(path, kAbcDigest, kNoKey, "not a signature"));

  net::StreamingDigests downloaded(net::DigestSet::kMd5AndSha512);
  downloaded.Update("abc");
  const net::Digests digests = downloaded.Finish();
  EXPECT_TRUE(DigestsPass(digests, kAbcDigest, key, signature));
  EXPECT_FALSE(DigestsPass(net::Digests{digests.md5, ""}, kAbcDigest, key, signature)) << "no SHA-512 computed";

  install_test::WriteFile(path, "abd");
  EXPECT_FALSE(VerifyInstaller(path, "4911e516e5aa21d327512e0c8b197616", key, signature));
}

}  // namespace
}  // namespace install
