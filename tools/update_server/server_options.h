#pragma once
// Command line of the test update server.

#include <optional>
#include <string>
#include <vector>

enum class FaultMode {
  kRefuse,
  kStall,
  kNotFound,
  kDrop,  // each answer's body cut after `count` bytes (half of it without a count)
  kNoLength,
  kRedirect,
  kSlow,
  kUnavailable,          // the first `count` requests answered 503 (every one without a count)
  kTooManyRequests,      // the same with 429
  kIgnoreRange,          // Range requests answered 200 with the whole file
  kRangeNotSatisfiable,  // Range requests answered 416
  kWrongRange,           // Range requests answered 206 from byte 0
  kRedirects,            // a chain of `count` redirections before the answer
  kDowngrade,            // a redirection to the same path over http (with --tls)
  kHugeRange,            // no length; Range requests answered 206 naming a 1 TiB file (see kServerUsage)
  kLongRange,            // Range requests answered 206 with a body that runs past the file's end
  kIgnoreIfRange,        // Range requests answered 206 whatever If-Range names (the file may have changed)
  kStallAfter,           // the first answer sends `count` bytes of its body, then nothing, never closing
  kRate,                 // each answer's body paced to `count` bytes per second
};

struct Fault {
  FaultMode mode;
  long count = -1;   // -1: not given
  std::string path;  // empty: every path
};

struct ServerOptions {
  int port = 0;  // 0: any free port
  std::string answer_file;
  std::string packages_dir;
  std::string stats_file;
  std::string request_log;  // one line per GET: "<path> <Range header or ->"
  std::string header_log;   // one line per request: "<ms since start> <method> <path> <X-Vantiko-Request or ->"
  std::string retry_after;  // the Retry-After header of the 503 and 429 answers; empty: none
  std::string tls_cert;     // serve https with a certificate made at start, written here
  std::vector<Fault> faults;
};

// Parses the arguments after the program name; nothing (and a message in error) on bad usage.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, std::string& error);

// The fault that applies to a request path, if any (the first matching one), and its index.
const Fault* FaultFor(const ServerOptions& options, const std::string& path, size_t* index = nullptr);

extern const char kServerUsage[];
