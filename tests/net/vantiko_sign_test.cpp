// The vendor's signing command, run as a program: its key pair and signatures are the ones the
// launcher's check accepts.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "net/streaming_digests.h"
#include "net/update_signature.h"
#include "support/signing_key.h"
#include "support/test_support.h"

namespace {

using test_support::ProgramOutcome;
using test_support::RunProgram;

using test_support::ReadFile;
using test_support::SignFile;
using test_support::TempFolder;
using test_support::WriteFile;

const std::string kSign = std::string(TEST_BIN_DIR) + "/vantiko_sign";

std::string Sha512Of(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string digest = net::DigestFile(fd, net::DigestSet::kMd5AndSha512).sha512;
  ::close(fd);
  return digest;
}

TEST(VantikoSign, SignsTheRfcExampleWithTheTestKey) {
  TempFolder folder;
  WriteFile(folder / "abc", "abc");
  EXPECT_EQ(SignFile(folder / "abc"), test_support::kAbcSignature);
}

TEST(VantikoSign, AGeneratedKeyPairSignsWhatItsPublicKeyAccepts) {
  TempFolder folder;
  ProgramOutcome made = RunProgram({kSign, "keygen", folder.path().string()});
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string private_key = folder / "update_signing_key.pem";
  struct stat st;
  ASSERT_EQ(::stat(private_key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string public_key = ReadFile(folder / "update_public_key.txt");
  ASSERT_FALSE(public_key.empty());
  public_key.pop_back();  // its line end
  EXPECT_NE(made.output.find("-DVANTIKO_UPDATE_PUBLIC_KEY=" + public_key + "\n"), std::string::npos) << made.output;

  WriteFile(folder / "package", std::string(300 * 1024, 'p'));
  const std::string signature = SignFile(folder / "package", private_key);
  const std::string digest = Sha512Of(folder / "package");
  ASSERT_EQ(digest.size(), 64u);
  EXPECT_TRUE(net::UpdateKey(public_key).Accepts(digest, signature)) << signature;
  EXPECT_FALSE(net::UpdateKey(test_support::kTestUpdatePublicKey).Accepts(digest, signature));

  // An existing key is never replaced.
  ProgramOutcome again = RunProgram({kSign, "keygen", folder.path().string()});
  EXPECT_NE(again.status, 0);
  EXPECT_EQ(ReadFile(folder / "update_public_key.txt"), public_key + "\n");
}

TEST(VantikoSign, RefusesWhatItCannotUse) {
  TempFolder folder;
  WriteFile(folder / "package", "p");
  WriteFile(folder / "not-a-key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  WriteFile(folder / "key.pem", test_support::kTestSigningKeyPem);
  const std::vector<std::vector<std::string>> refused = {
      {kSign, "sign", (folder / "not-a-key.pem"), (folder / "package")},
      {kSign, "sign", (folder / "missing.pem"), (folder / "package")},
      {kSign, "sign", (folder / "key.pem"), (folder / "missing")},
      {kSign, "keygen", (folder / "no-such-folder")},
      {kSign, "sign", (folder / "package")},
      {kSign},
  };
  for (const std::vector<std::string>& args : refused) {
    ProgramOutcome outcome = RunProgram(args);
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) != 0) << args.back();
    EXPECT_FALSE(outcome.output.empty()) << args.back();
  }
}

}  // namespace
