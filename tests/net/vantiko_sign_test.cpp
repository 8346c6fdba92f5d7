// The vendor's signing command, run as a program: its key pair and its signed release statements are
// the ones the launcher's check accepts.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "net/release_statement.h"
#include "net/streaming_digests.h"
#include "net/update_signature.h"
#include "support/signing_key.h"
#include "support/test_support.h"

namespace {

using test_support::ProgramOutcome;
using test_support::RunProgram;

using test_support::ReadFile;
using test_support::SignedMembers;
using test_support::SignRelease;
using test_support::TempFolder;
using test_support::WriteFile;

const std::string kSign = std::string(TEST_BIN_DIR) + "/vantiko_sign";

std::string Sha512Of(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string digest = net::DigestFile(fd, net::DigestSet::kMd5AndSha512).sha512;
  ::close(fd);
  return digest;
}

// True when members are a signature by keys of file as release version_code, forced or not, as the
// launcher rebuilds the statement.
bool Verifies(const net::UpdateKeys& keys, const std::string& file, const std::string& version_code, bool forced,
              const SignedMembers& members) {
  const std::string signature = members.signature.substr(1, members.signature.size() - 2);
  const auto statement =
      net::MakeStatement(version_code, members.size, forced ? "1" : "0", members.expires, Sha512Of(file));
  return statement && keys.Accepts(net::StatementText(*statement), signature);
}

TEST(VantikoSign, SignsTheReleaseStatementOfAFile) {
  TempFolder folder;
  WriteFile(folder / "package", std::string(300 * 1024, 'p'));
  const net::UpdateKeys keys(test_support::kTestUpdatePublicKey, "");
  const int64_t before = std::time(nullptr);
  const SignedMembers members = SignRelease(folder / "package", {"1210", false, 7});
  ASSERT_FALSE(members.signature.empty());
  EXPECT_EQ(members.size, std::to_string(300 * 1024));
  const int64_t expires = std::stoll(members.expires);
  EXPECT_GE(expires, before + 7 * 86400);
  EXPECT_LE(expires, std::time(nullptr) + 7 * 86400);
  EXPECT_TRUE(Verifies(keys, folder / "package", "1210", false, members));
  EXPECT_FALSE(Verifies(keys, folder / "package", "1210", true, members)) << "the forced flag is signed";
  EXPECT_FALSE(Verifies(keys, folder / "package", "1211", false, members)) << "the version is signed";

  const SignedMembers forced = SignRelease(folder / "package", {"1210", true});
  EXPECT_TRUE(Verifies(keys, folder / "package", "1210", true, forced));
  const int64_t default_expiry = std::stoll(forced.expires) - std::time(nullptr);
  EXPECT_LE(default_expiry, 30 * 86400);
  EXPECT_GE(default_expiry, 30 * 86400 - 60);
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

  WriteFile(folder / "package", "p");
  const std::string pem = ReadFile(private_key);
  const SignedMembers members = SignRelease(folder / "package", {"1210", true, 30, pem.c_str()});
  EXPECT_TRUE(Verifies(net::UpdateKeys(public_key, ""), folder / "package", "1210", true, members));
  EXPECT_FALSE(Verifies(net::UpdateKeys(test_support::kTestUpdatePublicKey, test_support::kTestNextUpdatePublicKey),
                        folder / "package", "1210", true, members));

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
  const std::string key = folder / "key.pem", package = folder / "package";
  const std::vector<std::vector<std::string>> refused = {
      {kSign, "sign-release", (folder / "not-a-key.pem"), package, "--version", "1210"},
      {kSign, "sign-release", (folder / "missing.pem"), package, "--version", "1210"},
      {kSign, "sign-release", key, (folder / "missing"), "--version", "1210"},
      {kSign, "sign-release", key, folder.path(), "--version", "1210"},
      {kSign, "sign-release", key, package},
      {kSign, "sign-release", key, package, "--version"},
      {kSign, "sign-release", key, package, "--version", "01210"},
      {kSign, "sign-release", key, package, "--version", "1210", "--version", "1211"},
      {kSign, "sign-release", key, package, "--version", "1210", "--forced", "--forced"},
      {kSign, "sign-release", key, package, "--version", "1210", "--expires", "7d"},
      {kSign, "sign-release", key, package, "--version", "1210", "--expires", "99999999"},
      {kSign, "sign-release", key, package, "--version", "1210", "--signed"},
      {kSign, "sign", key, package},
      {kSign, "keygen", (folder / "no-such-folder")},
      {kSign},
  };
  for (const std::vector<std::string>& args : refused) {
    ProgramOutcome outcome = RunProgram(args);
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) != 0) << args.back();
    EXPECT_FALSE(outcome.output.empty()) << args.back();
  }
}

}  // namespace
