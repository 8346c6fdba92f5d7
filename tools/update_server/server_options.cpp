/*
 * Turns the command line into a ServerOptions and picks, for a request path, the fault that
 * governs it. Parsing runs once at startup and stops at the first bad argument, handing back no
 * options and a message in error. Faults keep their command-line order in options.faults, and the
 * lookup walks them in that order, so order decides which one wins. A fault's position there also
 * serves the request handlers as the index of its counter.
 */
#include "server_options.h"

#include <cstdlib>
#include <map>

// Plain text that nothing checks against the parser: a new flag or mode has to be added here by
// hand as well.
const char kServerUsage[] =
    "usage: update_server [--port N] [--answer FILE] [--packages DIR] [--stats FILE]\n"
    "                     [--log FILE] [--headers FILE] [--retry-after VALUE] [--tls CERT]\n"
    "                     [--fault MODE[=N][:PATH]]...\n"
    "  GET  /softwareVersion/latest   answers FILE\n"
    "  GET  /packages/NAME            streams DIR/NAME\n"
    "  GET  /sent                     the body bytes streamed so far\n"
    "  POST /statistics/create        appends the body as one line to FILE\n"
    "  Packages honour \"Range: bytes=A-[B]\" (206 with Content-Range, 416 past the end) and If-Range\n"
    "  against their ETag.\n"
    "  --port 0 (default) picks a free port; the first line on stdout is \"port N\".\n"
    "  --log FILE appends \"<path> <Range or ->\" for every GET.\n"
    "  --headers FILE appends \"<ms since start> <method> <path> <X-Vantiko-Request or ->\" for every request.\n"
    "  --retry-after VALUE sends \"Retry-After: VALUE\" with every 503 and 429 answer.\n"
    "  A request in a proxy's form (GET http://host/path) is answered as one for /path.\n"
    "  --tls CERT serves https with a key and certificate (127.0.0.1) made at start; CERT receives it.\n"
    "  MODE: refuse stall 404 drop[=N] nolength redirect slow 503[=N] 429[=N] ignore-range 416 wrong-range\n"
    "        redirects=N downgrade huge-range[=N] long-range ignore-if-range stall-after=N rate=N (bytes per\n"
    "        second); PATH limits it to one request path.\n"
    "  huge-range[=N]: answers in chunks, without a length; the first N plain requests are cut at half\n"
    "        the package; a Range request gets a 206 naming a total of 1 TiB, whose body runs on past the\n"
    "        package's end (its bytes, then zeros, as many as the package holds).\n";

namespace {

std::optional<FaultMode> ParseMode(const std::string& name) {
  // Built on the first call and kept. Names match whole and case-sensitively, so a "=N" suffix
  // must be cut off before the lookup.
  static const std::map<std::string, FaultMode> kModes = {
      {"refuse", FaultMode::kRefuse},
      {"stall", FaultMode::kStall},
      {"404", FaultMode::kNotFound},
      {"drop", FaultMode::kDrop},
      {"nolength", FaultMode::kNoLength},
      {"redirect", FaultMode::kRedirect},
      {"slow", FaultMode::kSlow},
      {"503", FaultMode::kUnavailable},
      {"429", FaultMode::kTooManyRequests},
      {"ignore-range", FaultMode::kIgnoreRange},
      {"416", FaultMode::kRangeNotSatisfiable},
      {"wrong-range", FaultMode::kWrongRange},
      {"redirects", FaultMode::kRedirects},
      {"downgrade", FaultMode::kDowngrade},
      {"huge-range", FaultMode::kHugeRange},
      {"long-range", FaultMode::kLongRange},
      {"ignore-if-range", FaultMode::kIgnoreIfRange},
      {"stall-after", FaultMode::kStallAfter},
      {"rate", FaultMode::kRate},
  };
  const auto it = kModes.find(name);
  if (it == kModes.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, std::string& error) {
  ServerOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Every flag takes a value, so this test comes before the flag is recognised: an unknown flag
    // in last place is reported as missing its value.
    if (i + 1 >= args.size()) {
      error = "missing value after " + flag;
      return std::nullopt;
    }
    const std::string& value = args[++i];
    if (flag == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      // strtol reads an empty string as 0 with *end at the terminator, hence the separate test.
      // "80x" stops at the x, and an overflowing number is clamped to a long outside the port
      // range.
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        error = "bad port " + value;
        return std::nullopt;
      }
      options.port = static_cast<int>(port);
    } else if (flag == "--answer") {
      options.answer_file = value;
    } else if (flag == "--packages") {
      options.packages_dir = value;
    } else if (flag == "--stats") {
      options.stats_file = value;
    } else if (flag == "--log") {
      options.request_log = value;
    } else if (flag == "--headers") {
      options.header_log = value;
    } else if (flag == "--retry-after") {
      options.retry_after = value;
    } else if (flag == "--tls") {
      options.tls_cert = value;
    } else if (flag == "--fault") {
      // Only the first colon splits: "drop=100:/packages/a" gives mode drop, count 100 and path
      // "/packages/a". Without a colon, substr takes the whole value.
      const size_t colon = value.find(':');
      std::string name = value.substr(0, colon);
      // -1 marks a count that was not given, which is why negative ones are refused below. For 503
      // it means every time, while 503=0 means not at all.
      long count = -1;
      if (const size_t equals = name.find('='); equals != std::string::npos) {
        char* end = nullptr;
        count = std::strtol(name.c_str() + equals + 1, &end, 10);
        if (end == name.c_str() + equals + 1 || *end != '\0' || count < 0) {
          error = "bad count in " + value;
          return std::nullopt;
        }
        name.erase(equals);
      }
      const std::optional<FaultMode> mode = ParseMode(name);
      if (!mode) {
        error = "unknown fault " + value;
        return std::nullopt;
      }
      options.faults.push_back({*mode, count, colon == std::string::npos ? "" : value.substr(colon + 1)});
    } else {
      error = "unknown option " + flag;
      return std::nullopt;
    }
  }
  return options;
}

// The first fault with an empty or identical path wins, so an unlimited one hides those after it.
// A fault for "/packages/a" does not match "/moved/packages/a". The result points into
// options.faults, which must outlive it unchanged; without a match, index is left untouched.
const Fault* FaultFor(const ServerOptions& options, const std::string& path, size_t* index) {
  for (size_t i = 0; i < options.faults.size(); ++i) {
    const Fault& fault = options.faults[i];
    if (!fault.path.empty() && fault.path != path) continue;
    if (index != nullptr) *index = i;
    return &fault;
  }
  return nullptr;
}
