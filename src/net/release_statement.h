#pragma once
// The signed statement of a release. The vendor's Ed25519 signature covers these bytes, which the
// launcher rebuilds from the version answer's own members and the SHA-512 digest of the installer it
// holds, so that changing any member, or replaying a signed installer under another version, breaks
// the signature:
//
//   vantiko-release-v1\n
//   VersionCode=<decimal>\n      the answer's "VersionCode"
//   Size=<decimal>\n             the answer's "Size": the installer's length in bytes
//   SHA512=<128 hex digits>\n    of the installer's bytes, lower case
//   Forced=<0 or 1>\n            the answer's "IsForced"
//   Expires=<decimal>\n          the answer's "Expires": Unix seconds after which it is void
//
// A decimal is ASCII digits without sign, space or leading zero ("0" itself is one).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

inline constexpr char kStatementFormat[] = "vantiko-release-v1";
// Clocks of users' machines are wrong by this much without anything being amiss.
inline constexpr int64_t kClockSkewSeconds = 3600;

struct ReleaseStatement {
  uint32_t version_code = 0;
  uint64_t size = 0;
  std::string sha512;  // the 64 raw bytes
  bool forced = false;
  uint64_t expires = 0;
};

// The value of a decimal member's text as the statement writes it; nothing for any other text or a
// value above max.
std::optional<uint64_t> ReadDecimal(std::string_view text, uint64_t max);

// The statement's members as the answer carries them (decimal texts, "0" or "1" for forced) with the
// installer's digest; nothing when a member is missing or not in the statement's form, or the digest
// is not 64 bytes.
std::optional<ReleaseStatement> MakeStatement(std::string_view version_code, std::string_view size,
                                              std::string_view forced, std::string_view expires,
                                              std::string_view sha512);

// The bytes that are signed.
std::string StatementText(const ReleaseStatement& statement);

// What a statement is held to beside its signature.
struct StatementBounds {
  int64_t now = 0;              // Unix seconds
  uint32_t lowest_version = 0;  // the highest VersionCode accepted so far, else the launcher's own
};

enum class StatementVerdict {
  kHolds,
  kExpired,       // more than kClockSkewSeconds past its Expires
  kBelowFloor,    // a VersionCode below bounds.lowest_version: an older release replayed
  kSizeMismatch,  // the installer's length is not the signed size
};

StatementVerdict CheckStatement(const ReleaseStatement& statement, uint64_t installer_size,
                                const StatementBounds& bounds);

}  // namespace net
