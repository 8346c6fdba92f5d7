#include "install/installer_gate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "install_test_support.h"
#include "support/require.h"
#include "support/signing_key.h"
#include "support/stranger.h"

namespace install {
namespace {

// MD5 of "abc".
constexpr char kAbcDigest[] = "900150983cd24fb0d6963f7d28e17f72";

const net::UpdateKey kNoKey("");

TEST(VerifyInstallerTest, ComparesTheDigestWithoutRegardToCase) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "abc");

  EXPECT_TRUE(VerifyInstaller(path, kAbcDigest, kNoKey, "").valid());
  EXPECT_TRUE(VerifyInstaller(path, "900150983CD24FB0D6963F7D28E17F72", kNoKey, "").valid());
  EXPECT_FALSE(VerifyInstaller(path, "900150983cd24fb0d6963f7d28e17f73", kNoKey, "").valid());
  EXPECT_FALSE(VerifyInstaller(path, std::string(kAbcDigest) + " ", kNoKey, "").valid());
}

TEST(VerifyInstallerTest, EmptyHashMissingFileOrEmptyPathFail) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "");

  EXPECT_FALSE(VerifyInstaller(path, "", kNoKey, "").valid());  // the file exists, even with the empty text's digest
  EXPECT_FALSE(VerifyInstaller(folder / "missing", kAbcDigest, kNoKey, "").valid());
  EXPECT_FALSE(VerifyInstaller("", kAbcDigest, kNoKey, "").valid());
}

// With a key both the digest and the signature must hold, from the file and from digests computed
// during a download alike; without one the signature is not looked at.
TEST(VerifyInstallerTest, AKeyDemandsTheSignatureBesideTheDigest) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "abc");
  const net::UpdateKey key(test_support::kTestUpdatePublicKey);
  const char* signature = test_support::kAbcSignature;

  EXPECT_TRUE(VerifyInstaller(path, kAbcDigest, key, signature).valid());
  EXPECT_FALSE(VerifyInstaller(path, kAbcDigest, key, "").valid());
  EXPECT_FALSE(VerifyInstaller(path, "900150983cd24fb0d6963f7d28e17f73", key, signature).valid());
  EXPECT_TRUE(VerifyInstaller(path, kAbcDigest, kNoKey, "not a signature").valid());

  net::StreamingDigests downloaded(net::DigestSet::kMd5AndSha512);
  downloaded.Update("abc");
  const net::Digests digests = downloaded.Finish();
  EXPECT_TRUE(DigestsPass(digests, kAbcDigest, key, signature));
  EXPECT_FALSE(DigestsPass(net::Digests{digests.md5, ""}, kAbcDigest, key, signature)) << "no SHA-512 computed";

  install_test::WriteFile(path, "abd");
  EXPECT_FALSE(VerifyInstaller(path, "4911e516e5aa21d327512e0c8b197616", key, signature).valid());
}

TEST(VerifyInstallerTest, OnlyAPrivateRegularFileOfTheUserPasses) {
  install_test::TempFolder folder;
  const std::string genuine = folder / "genuine";
  install_test::WriteFile(genuine, "abc");
  std::filesystem::create_symlink(genuine, folder / "link");
  ::mkfifo((folder / "fifo").c_str(), 0600);
  for (mode_t mode : {0620, 0602, 0666}) {
    const std::string path = folder / ("mode" + std::to_string(mode));
    install_test::WriteFile(path, "abc");
    ::chmod(path.c_str(), mode);
    EXPECT_FALSE(VerifyInstaller(path, kAbcDigest, kNoKey, "").valid()) << std::oct << mode;
  }
  // A FIFO neither passes nor blocks the gate.
  for (const char* name : {"link", "fifo"})
    EXPECT_FALSE(VerifyInstaller(folder / name, kAbcDigest, kNoKey, "").valid()) << name;
  SKIP_UNLESS(test_support::CanActAsStranger()) << "needs root to give a file away";
  ASSERT_TRUE(test_support::GiveToStranger(genuine));
  EXPECT_FALSE(VerifyInstaller(genuine, kAbcDigest, kNoKey, "").valid());
}

}  // namespace
}  // namespace install
