#pragma once
// How the launcher waits before it asks a server again: the pure decisions, tested from tables.
//
// Retries are spread with jitter: a fleet of launchers that failed at the same moment (a server that
// went down for everyone) would otherwise come back in lock-step and knock it over again. A server
// under load may also say when to come back: "Retry-After" on a 503 or 429 answer, as seconds or as an
// HTTP date. That is honoured only from a server the launcher can trust to have sent it (https, or a
// server on this machine), since anyone on the path of plain http could otherwise hold every update
// back, and never for more than a day.

#include <chrono>
#include <optional>
#include <string_view>

namespace net {

// The longest Retry-After that is honoured; a longer one is ignored, as a garbled one is.
inline constexpr std::chrono::seconds kMaxRetryAfter = std::chrono::hours(24);

// The factor range of each kind of wait: a pause p becomes p * (low + (high - low) * unit).
struct JitterRange {
  double low;
  double high;
};
// Download retries (their 1, 2 and 4 s).
inline constexpr JitterRange kRetryJitter{0.5, 1.5};
// The background re-check: launchers started in the same second (a whole office after a power cut)
// do not all ask again in the same second.
inline constexpr JitterRange kRecheckJitter{0.8, 1.2};

// base times the factor that unit (in [0, 1)) picks from range, to the millisecond.
std::chrono::milliseconds Jittered(std::chrono::milliseconds base, JitterRange range, double unit);

// The wait a Retry-After value asks for, counted from now: a number of seconds (digits only), or an
// IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"; a date already past asks for 0). Nothing for anything
// else, and for a wait over kMaxRetryAfter.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now);

// True when a Retry-After from this address may be honoured: an https address, or a loopback host
// ("localhost", 127.0.0.0/8, "[::1]"). Decided on the address, not on where the connection went: through
// a proxy on this machine the server is still elsewhere.
bool MayHonourRetryAfter(std::string_view url);

// The wait a server's answer asks for: its status is 503 or 429, its Retry-After value reads (see
// ParseRetryAfter) and the address it came from may be honoured. Nothing otherwise.
std::optional<std::chrono::seconds> ServerAskedWait(long status, std::string_view retry_after, std::string_view url,
                                                    std::chrono::system_clock::time_point now);

}  // namespace net
