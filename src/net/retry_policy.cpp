/*
 * Decides how long to wait before asking a server again. ServerAskedWait tests the status and the
 * address first, and parses the Retry-After value only when both pass; that value is either a run
 * of digits or an HTTP date. Jittered stands apart and scales a pause the caller has already
 * chosen. The clock reading and the random unit are arguments, so the same inputs give the same
 * wait.
 */
#include "net/retry_policy.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace net {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Exactly `digits` decimal digits at text[at].
bool ReadDigits(std::string_view text, size_t at, size_t digits, int& out) {
  if (at + digits > text.size()) return false;
  // From here on a false return can leave a partial number in out: "1x" fails with out at 1.
  out = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// "Sun, 06 Nov 1994 08:49:37 GMT": the one form that senders must use.
std::optional<std::chrono::sys_seconds> ParseImfFixdate(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The length is tested first because the fixed positions rely on it: text[22] would read out of
  // bounds on a short text, and substr(25) would throw.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
    return std::nullopt;
  bool day_name = false;
  // The name must be one of the seven, but it is not compared with the date that follows.
  for (std::string_view day : kDays) day_name = day_name || text.substr(0, 3) == day;
  int month = 0;
  for (size_t i = 0; i < kMonths.size(); ++i)
    if (text.substr(8, 3) == kMonths[i]) month = static_cast<int>(i) + 1;
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  // Second 60 is let through for a leap second. The sum below carries it over, so 23:59:60 becomes
  // 00:00:00 of the next day.
  if (!day_name || month == 0 || !ReadDigits(text, 5, 2, day) || !ReadDigits(text, 12, 4, year) ||
      !ReadDigits(text, 17, 2, hour) || !ReadDigits(text, 20, 2, minute) || !ReadDigits(text, 23, 2, second) ||
      hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Two digits can still name a day the month lacks, such as 31 Apr or 29 Feb 1995; ok() refuses
  // those.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}

// The host of "scheme://[userinfo@]host[:port][/...]", brackets kept for an IPv6 literal.
std::string_view HostOf(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme_end + 3);
  // The path, query and fragment go first, so that an "@" or ":" in them is not taken for part of
  // the host: with the path "/@localhost" the host is still what stands before the slash.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last "@" ends the userinfo, so "localhost@other" gives "other".
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // An IPv6 literal contains colons, so it must be taken before the port is cut at the first ":".
  // Without a "]" the npos + 1 wraps to 0 and the host comes out empty, which matches no loopback
  // form.
  if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

// 127.0.0.0/8 as a dotted quad: four numbers of at most three digits, the first 127, each below 256.
bool IsLoopbackQuad(std::string_view host) {
  int parts = 0;
  while (!host.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(host.data(), host.data() + host.size(), value);
    const size_t used = static_cast<size_t>(end - host.data());
    // The digit count is bounded apart from the value, since "0001" would pass as 1. An empty
    // part, as in "127..0.1", fails with an error from from_chars.
    if (error != std::errc() || used == 0 || used > 3 || value > 255 || (parts == 0 && value != 127)) return false;
    host.remove_prefix(used);
    ++parts;
    if (host.empty()) break;
    // A dot must have something after it. Otherwise "127.0.0.1." would run out of text with four
    // parts counted and be accepted.
    if (host.front() != '.' || host.size() == 1) return false;
    host.remove_prefix(1);
  }
  // Short forms such as "127.1" end with two parts and are refused, as are five parts or an empty
  // host.
  return parts == 4;
}

}  // namespace

std::chrono::milliseconds Jittered(std::chrono::milliseconds base, JitterRange range, double unit) {
  // With kRetryJitter and unit 0.25 the factor is 0.5 + 1.0 * 0.25 = 0.75, so 2000 ms becomes 1500
  // ms.
  const double factor = range.low + (range.high - range.low) * unit;
  return std::chrono::milliseconds(std::llround(static_cast<double>(base.count()) * factor));
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  // The first character picks the form: a date starts with a letter. "-5" therefore goes to the
  // date parser, which refuses it.
  if (value.front() >= '0' && value.front() <= '9') {
    uint64_t seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // An overflow is a wait far beyond the bound, and ignored as one.
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    // Compared while still unsigned: a huge count converted to seconds first could turn negative
    // and slip under the bound. 86400 is accepted, 86401 is not.
    if (seconds > static_cast<uint64_t>(kMaxRetryAfter.count())) return std::nullopt;
    return std::chrono::seconds(seconds);
  }
  const std::optional<std::chrono::sys_seconds> date = ParseImfFixdate(value);
  if (!date) return std::nullopt;
  // Rounded up, so that the wait does not end before the date: 1.2 s ahead gives 2 s.
  const auto wait = std::chrono::ceil<std::chrono::seconds>(*date - now);
  if (wait > kMaxRetryAfter) return std::nullopt;
  return std::max(wait, std::chrono::seconds(0));
}

bool MayHonourRetryAfter(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, scheme_end);
  if (EqualsNoCase(scheme, "https")) return true;
  if (!EqualsNoCase(scheme, "http")) return false;
  const std::string_view host = HostOf(url);
  // The IPv6 loopback is matched by its short spelling only; "[0:0:0:0:0:0:0:1]" is not honoured.
  return EqualsNoCase(host, "localhost") || host == "[::1]" || IsLoopbackQuad(host);
}

std::optional<std::chrono::seconds> ServerAskedWait(long status, std::string_view retry_after, std::string_view url,
                                                    std::chrono::system_clock::time_point now) {
  if ((status != 503 && status != 429) || !MayHonourRetryAfter(url)) return std::nullopt;
  return ParseRetryAfter(retry_after, now);
}

}  // namespace net
