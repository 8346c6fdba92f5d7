// The release statement's pure decisions: its bytes, the reading of its members, and the bounds it is
// held to beside its signature.

#include "net/release_statement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using net::StatementVerdict;

// The 64 bytes run 3, 7, 11 up to 63 * 4 + 3 = 255. The small ones need a leading zero in hex
// (03), and those from 0x80 up are negative where char is signed, so both conversions are
// exercised.
const std::string kDigest = [] {
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(i * 4 + 3);
  return bytes;
}();

TEST(ReleaseStatement, IsTheDefinedTextByteForByte) {
  // The digest is the last argument but the third member of the text, ahead of Forced. Each member
  // has a different value, so a swapped pair would show.
  const std::optional<net::ReleaseStatement> statement = net::MakeStatement("1210", "4096", "1", "1790000000", kDigest);
  ASSERT_TRUE(statement);
  EXPECT_EQ(
      net::StatementText(*statement),
      "vantiko-release-v1\n"
      "VersionCode=1210\n"
      "Size=4096\n"
      "SHA512=03070b0f13171b1f23272b2f33373b3f43474b4f53575b5f63676b6f73777b7f83878b8f93979b9fa3a7abafb3b7bbbfc3c7"
      "cbcfd3d7dbdfe3e7ebeff3f7fbff\n"
      "Forced=1\n"
      "Expires=1790000000\n");
  // Zero is a valid value for all four numbers and is written as a single digit. The result is
  // dereferenced unchecked, so this relies on it being accepted.
  const std::string zeros = net::StatementText(*net::MakeStatement("0", "0", "0", "0", kDigest));
  EXPECT_TRUE(zeros.starts_with("vantiko-release-v1\nVersionCode=0\nSize=0\nSHA512=03070b")) << zeros;
  EXPECT_TRUE(zeros.ends_with("fbff\nForced=0\nExpires=0\n")) << zeros;
}

// Every member has one spelling: anything else gives no statement, so that no two answers sign alike.
TEST(ReleaseStatement, MembersOutsideTheirFormMakeNoStatement) {
  struct Case {
    const char* version;
    const char* size;
    const char* forced;
    const char* expires;
    // How many leading bytes of kDigest are passed: 64 is the whole digest, 63 is one short and 0
    // is an empty one.
    size_t digest_bytes;
    bool made;
  } const cases[] = {
      {"1210", "4096", "0", "1790000000", 64, true},
      {"4294967295", "9223372036854775807", "1", "9223372036854775807", 64, true},
      {"4294967296", "4096", "0", "1790000000", 64, false},  // past a VersionCode
      {"01210", "4096", "0", "1790000000", 64, false},
      {"+1210", "4096", "0", "1790000000", 64, false},
      {" 1210", "4096", "0", "1790000000", 64, false},
      {"12a", "4096", "0", "1790000000", 64, false},
      {"", "4096", "0", "1790000000", 64, false},
      {"1210", "", "0", "1790000000", 64, false},
      {"1210", "-1", "0", "1790000000", 64, false},
      {"1210", "1.5", "0", "1790000000", 64, false},
      {"1210", "9223372036854775808", "0", "1790000000", 64, false},
      {"1210", "4096", "", "1790000000", 64, false},
      {"1210", "4096", "true", "1790000000", 64, false},
      {"1210", "4096", "2", "1790000000", 64, false},
      {"1210", "4096", "0", "", 64, false},
      {"1210", "4096", "0", "1e9", 64, false},
      {"1210", "4096", "0", "1790000000", 0, false},  // no SHA-512 computed
      {"1210", "4096", "0", "1790000000", 63, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::MakeStatement(c.version, c.size, c.forced, c.expires, kDigest.substr(0, c.digest_bytes)).has_value(),
              c.made)
        << c.version << " " << c.size << " " << c.forced << " " << c.expires << " " << c.digest_bytes;
  }
}

TEST(ReleaseStatement, HoldsOnlyUnexpiredAtOrAboveTheFloorAndAtItsSize) {
  // Version 1210 with expiry 1000000 is the fixed side; the rows vary the clock, the floor and the
  // actual size around it.
  const net::ReleaseStatement statement = *net::MakeStatement("1210", "4096", "0", "1000000", kDigest);
  struct Case {
    const char* name;
    int64_t now;
    uint32_t floor;
    uint64_t size;
    StatementVerdict verdict;
  } const cases[] = {
      {"well before its expiry", 10, 1200, 4096, StatementVerdict::kHolds},
      {"an hour past it: clock skew", 1000000 + 3600, 1200, 4096, StatementVerdict::kHolds},
      {"an hour and a second past it", 1000000 + 3601, 1200, 4096, StatementVerdict::kExpired},
      {"at the floor", 10, 1210, 4096, StatementVerdict::kHolds},
      {"below the floor", 10, 1211, 4096, StatementVerdict::kBelowFloor},
      {"a byte longer", 10, 1200, 4097, StatementVerdict::kSizeMismatch},
      {"a byte shorter", 10, 1200, 4095, StatementVerdict::kSizeMismatch},
      {"empty", 10, 1200, 0, StatementVerdict::kSizeMismatch},
  };
  for (const Case& c : cases) EXPECT_EQ(net::CheckStatement(statement, c.size, {c.now, c.floor}), c.verdict) << c.name;
}

}  // namespace
