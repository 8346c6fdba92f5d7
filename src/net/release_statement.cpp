/*
 * Builds the text that a release signature covers and holds a statement to its bounds.
 * MakeStatement reads numbers through ReadDecimal, which accepts a single spelling for each value,
 * so StatementText writes back the very digits that were read. CheckStatement judges expiry,
 * version and size alone; signature and digest play no part in it.
 */
#include "net/release_statement.h"

#include <limits>

namespace net {
namespace {

constexpr size_t kSha512Bytes = 64;

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // Unsigned, so that 0xE3 gives the indexes 14 and 3 ("e3") and never a negative one.
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xf];
  }
  return hex;
}

}  // namespace

std::optional<uint64_t> ReadDecimal(std::string_view text, uint64_t max) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so value cannot overflow. With max 4294967295 and value 429496729,
    // a next digit of 5 passes, while 6 lowers the quotient to 429496728 and is refused. max must
    // be at least 9, or the subtraction could wrap.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<ReleaseStatement> MakeStatement(std::string_view version_code, std::string_view size,
                                              std::string_view forced, std::string_view expires,
                                              std::string_view sha512) {
  // Sizes and times stay within what off_t and time_t hold.
  constexpr auto kMaxSigned = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const std::optional<uint64_t> code = ReadDecimal(version_code, std::numeric_limits<uint32_t>::max());
  const std::optional<uint64_t> bytes = ReadDecimal(size, kMaxSigned);
  const std::optional<uint64_t> until = ReadDecimal(expires, kMaxSigned);
  if (!code || !bytes || !until || (forced != "0" && forced != "1") || sha512.size() != kSha512Bytes)
    return std::nullopt;
  return ReleaseStatement{static_cast<uint32_t>(*code), *bytes, std::string(sha512), forced == "1", *until};
}

// Order, letter case and the final newline are all signed: changing any of them invalidates
// existing signatures.
std::string StatementText(const ReleaseStatement& statement) {
  return std::string(kStatementFormat) + "\nVersionCode=" + std::to_string(statement.version_code) +
         "\nSize=" + std::to_string(statement.size) + "\nSHA512=" + Hex(statement.sha512) +
         "\nForced=" + (statement.forced ? "1" : "0") + "\nExpires=" + std::to_string(statement.expires) + "\n";
}

// The first failing test names the verdict. With Expires 1000000, a now of 1003600 still holds and
// 1003601 is expired.
StatementVerdict CheckStatement(const ReleaseStatement& statement, uint64_t installer_size,
                                const StatementBounds& bounds) {
  // Expires and now are within int64_t; the skew cannot overflow past it by much.
  if (bounds.now - kClockSkewSeconds > static_cast<int64_t>(statement.expires)) return StatementVerdict::kExpired;
  // An equal version passes, so the release accepted last can be offered again.
  if (statement.version_code < bounds.lowest_version) return StatementVerdict::kBelowFloor;
  if (installer_size != statement.size) return StatementVerdict::kSizeMismatch;
  return StatementVerdict::kHolds;
}

}  // namespace net
