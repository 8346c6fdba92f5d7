/*
 * Checks the decisions on whether an installer may be used, at three stages. AnnouncementMayPass
 * and SignedSizeLimit work from the announcement alone, before a download; CheckDigests judges
 * digests and a byte count gathered while downloading; VerifyInstaller judges the file on disk,
 * and can be handed ready digests. Without keys the MD5 digest decides about the content, with
 * keys the signed statement must hold too. The tests change one thing at a time in an otherwise
 * good announcement or file, so that a refusal points to a single rule.
 */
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

const net::UpdateKeys kNoKey("", "");
// The current time in seconds, then the floor, the lowest version code still accepted.
const net::StatementBounds kNow{1800000000, 1200};

// What an answer without a signed statement announces.
AnnouncedInstaller Md5Only(const std::string& hash) {
  AnnouncedInstaller announced;
  announced.hash_code = hash;
  return announced;
}

TEST(VerifyInstallerTest, ComparesTheDigestWithoutRegardToCase) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "abc");

  EXPECT_TRUE(VerifyInstaller(path, Md5Only(kAbcDigest), kNoKey, kNow).valid());
  EXPECT_TRUE(VerifyInstaller(path, Md5Only("900150983CD24FB0D6963F7D28E17F72"), kNoKey, kNow).valid());
  EXPECT_FALSE(VerifyInstaller(path, Md5Only("900150983cd24fb0d6963f7d28e17f73"), kNoKey, kNow).valid());
  // A trailing blank is not trimmed away: apart from letter case the digest text must match
  // exactly.
  EXPECT_FALSE(VerifyInstaller(path, Md5Only(std::string(kAbcDigest).append(1, ' ')), kNoKey, kNow).valid());
}

TEST(VerifyInstallerTest, EmptyHashMissingFileOrEmptyPathFail) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "");

  EXPECT_FALSE(
      VerifyInstaller(path, Md5Only(""), kNoKey, kNow).valid());  // the file exists, even with the empty text's digest
  EXPECT_FALSE(VerifyInstaller(folder / "missing", Md5Only(kAbcDigest), kNoKey, kNow).valid());
  EXPECT_FALSE(VerifyInstaller("", Md5Only(kAbcDigest), kNoKey, kNow).valid());
}

// With keys the MD5 digest and the signed statement must hold, from the file and from digests computed
// during a download alike; without keys the statement's members are not looked at.
TEST(VerifyInstallerTest, KeysDemandASignedStatementWithinItsBounds) {
  install_test::TempFolder folder;
  const std::string path = folder / "installer";
  install_test::WriteFile(path, "abc");
  const net::UpdateKeys keys(test_support::kTestUpdatePublicKey, test_support::kTestNextUpdatePublicKey);
  const test_support::SignedMembers members = test_support::SignRelease(path, {"1210", true, 30});
  // Guards the substr below, which throws when asked to start at 1 in an empty string.
  ASSERT_FALSE(members.signature.empty());
  AnnouncedInstaller good{kAbcDigest, members.signature.substr(1, members.signature.size() - 2),
                          "1210",     members.size,
                          "1",        members.expires};
  // The bounds in the table are set relative to the expiry that was really signed, so they hold
  // whatever time SignRelease chose.
  const int64_t expires = std::stoll(members.expires);

  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(AnnouncedInstaller&);
    net::StatementBounds bounds;
    // The verdicts also fix which check speaks first. Size "4" gives kBadSignature and not
    // kSizeMismatch, as the signature covers the size. A "0" appended to the expiry is still a
    // well-formed number, so it too fails at the signature, while an empty size or "01210" is
    // refused as kBadStatement. An expiry may lie up to 3600 seconds back: 3600 passes, 3601 is
    // kExpired.
    GateVerdict verdict;
  } const cases[] = {
      {"as signed", [](AnnouncedInstaller&) {}, kNow, GateVerdict::kPassed},
      {"the MD5 of other bytes", [](AnnouncedInstaller& a) { a.hash_code[0] = 'a'; }, kNow,
       GateVerdict::kDigestMismatch},
      {"a raised version", [](AnnouncedInstaller& a) { a.version_code = "1211"; }, kNow, GateVerdict::kBadSignature},
      {"the forced flag flipped", [](AnnouncedInstaller& a) { a.forced = "0"; }, kNow, GateVerdict::kBadSignature},
      {"another size", [](AnnouncedInstaller& a) { a.size = "4"; }, kNow, GateVerdict::kBadSignature},
      {"a later expiry", [](AnnouncedInstaller& a) { a.expires += "0"; }, kNow, GateVerdict::kBadSignature},
      {"no signature", [](AnnouncedInstaller& a) { a.signature.clear(); }, kNow, GateVerdict::kBadSignature},
      {"no size", [](AnnouncedInstaller& a) { a.size.clear(); }, kNow, GateVerdict::kBadStatement},
      {"no expiry", [](AnnouncedInstaller& a) { a.expires.clear(); }, kNow, GateVerdict::kBadStatement},
      {"a version out of form", [](AnnouncedInstaller& a) { a.version_code = "01210"; }, kNow,
       GateVerdict::kBadStatement},
      {"expired", [](AnnouncedInstaller&) {}, {expires + 3601, 1200}, GateVerdict::kExpired},
      {"within the clock skew", [](AnnouncedInstaller&) {}, {expires + 3600, 1200}, GateVerdict::kPassed},
      {"below the floor", [](AnnouncedInstaller&) {}, {kNow.now, 1211}, GateVerdict::kBelowFloor},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row, so that one change does not carry over into the next.
    AnnouncedInstaller announced = good;
    c.change(announced);
    net::StreamingDigests downloaded(net::DigestSet::kMd5AndSha512);
    downloaded.Update("abc");
    // The 3 is the number of bytes in "abc". Both routes have to agree: the digests of a download,
    // and the file read from disk.
    EXPECT_EQ(CheckDigests(downloaded.Finish(), 3, announced, keys, c.bounds), c.verdict) << c.name;
    EXPECT_EQ(VerifyInstaller(path, announced, keys, c.bounds).valid(), c.verdict == GateVerdict::kPassed) << c.name;
  }
  EXPECT_TRUE(VerifyInstaller(path, Md5Only(kAbcDigest), kNoKey, kNow).valid()) << "no keys";
  // The MD5 is right here, but with keys a missing SHA-512 must lead to a refusal and not to a
  // fallback on MD5 alone.
  EXPECT_EQ(CheckDigests(net::Digests{"900150983cd24fb0d6963f7d28e17f72", ""}, 3, good, keys, kNow),
            GateVerdict::kBadStatement)
      << "no SHA-512 computed";

  // Digests of the signed bytes, but a file that grew past them.
  net::StreamingDigests downloaded(net::DigestSet::kMd5AndSha512);
  downloaded.Update("abc");
  const net::Digests digests = downloaded.Finish();
  // The digests handed over still match the statement, so only comparing the file's present size,
  // 4, with the signed 3 can reveal the change.
  install_test::WriteFile(path, "abcd");
  EXPECT_FALSE(VerifyInstaller(path, good, keys, kNow, &digests).valid());
  EXPECT_EQ(CheckDigests(digests, 4, good, keys, kNow), GateVerdict::kSizeMismatch);
}

// What is decided before any installer is fetched: the members, the expiry and the floor.
TEST(VerifyInstallerTest, AnAnnouncementThatCannotPassIsKnownBeforeTheDownload) {
  const net::UpdateKeys keys(test_support::kTestUpdatePublicKey, "");
  // The signature is a fixed text that no key produced, yet the announcement may pass: at this
  // stage true means just that nothing rules it out. The expiry equals kNow's time, so 3601
  // seconds later is one second beyond the allowed skew.
  const AnnouncedInstaller good{kAbcDigest, "c2ln", "1210", "3", "1", "1800000000"};
  EXPECT_TRUE(AnnouncementMayPass(good, keys, kNow));
  EXPECT_FALSE(AnnouncementMayPass(good, keys, {1800000000 + 3601, 1200}));
  EXPECT_FALSE(AnnouncementMayPass(good, keys, {kNow.now, 1211}));
  AnnouncedInstaller garbage = good;
  garbage.size = "3.0";
  EXPECT_FALSE(AnnouncementMayPass(garbage, keys, kNow));
  EXPECT_TRUE(AnnouncementMayPass(Md5Only(kAbcDigest), kNoKey, kNow));

  // The signed size caps the download at 3 bytes. A malformed size gives a cap of 0, so nothing
  // may be fetched, and without keys there is no cap to apply.
  EXPECT_EQ(SignedSizeLimit(good, keys), 3u);
  EXPECT_EQ(SignedSizeLimit(garbage, keys), 0u);
  EXPECT_FALSE(SignedSizeLimit(good, kNoKey));
}

TEST(VerifyInstallerTest, OnlyAPrivateRegularFileOfTheUserPasses) {
  install_test::TempFolder folder;
  const std::string genuine = folder / "genuine";
  install_test::WriteFile(genuine, "abc");
  std::filesystem::create_symlink(genuine, folder / "link");
  ::mkfifo((folder / "fifo").c_str(), 0600);
  // Writable by the group, by others, and by both. The content is right each time, so the mode
  // alone causes the refusal.
  for (mode_t mode : {0620, 0602, 0666}) {
    // to_string writes the mode in decimal, so 0620 becomes "mode400"; the failure message below
    // prints it in octal.
    const std::string path = folder / ("mode" + std::to_string(mode));
    install_test::WriteFile(path, "abc");
    ::chmod(path.c_str(), mode);
    EXPECT_FALSE(VerifyInstaller(path, Md5Only(kAbcDigest), kNoKey, kNow).valid()) << std::oct << mode;
  }
  // A FIFO neither passes nor blocks the gate.
  for (const char* name : {"link", "fifo"})
    EXPECT_FALSE(VerifyInstaller(folder / name, Md5Only(kAbcDigest), kNoKey, kNow).valid()) << name;
  // Placed after the other checks so that they run without root as well.
  SKIP_UNLESS(test_support::CanActAsStranger()) << "needs root to give a file away";
  // Comes last because it changes the owner of genuine, which the link above points to. Content
  // and digest stay right, so ownership is what must be refused.
  ASSERT_TRUE(test_support::GiveToStranger(genuine));
  EXPECT_FALSE(VerifyInstaller(genuine, Md5Only(kAbcDigest), kNoKey, kNow).valid());
}

}  // namespace
}  // namespace install
