#include "server_options.h"

#include <cstdlib>
#include <map>

const char kServerUsage[] =
    "usage: update_server [--port N] [--answer FILE] [--packages DIR] [--stats FILE]\n"
    "                     [--fault MODE[:PATH]]...\n"
    "  GET  /softwareVersion/latest   answers FILE\n"
    "  GET  /packages/NAME            streams DIR/NAME\n"
    "  POST /statistics/create        appends the body as one line to FILE\n"
    "  --port 0 (default) picks a free port; the first line on stdout is \"port N\".\n"
    "  MODE: refuse stall 404 drop nolength redirect slow; PATH limits it to one request path.\n";

namespace {

std::optional<FaultMode> ParseMode(const std::string& name) {
  static const std::map<std::string, FaultMode> kModes = {
      {"refuse", FaultMode::kRefuse}, {"stall", FaultMode::kStall},       {"404", FaultMode::kNotFound},
      {"drop", FaultMode::kDrop},     {"nolength", FaultMode::kNoLength}, {"redirect", FaultMode::kRedirect},
      {"slow", FaultMode::kSlow},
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
    if (i + 1 >= args.size()) {
      error = "missing value after " + flag;
      return std::nullopt;
    }
    const std::string& value = args[++i];
    if (flag == "--port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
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
    } else if (flag == "--fault") {
      const size_t colon = value.find(':');
      const std::optional<FaultMode> mode = ParseMode(value.substr(0, colon));
      if (!mode) {
        error = "unknown fault " + value;
        return std::nullopt;
      }
      options.faults.push_back({*mode, colon == std::string::npos ? "" : value.substr(colon + 1)});
    } else {
      error = "unknown option " + flag;
      return std::nullopt;
    }
  }
  return options;
}

const Fault* FaultFor(const ServerOptions& options, const std::string& path) {
  for (const Fault& fault : options.faults)
    if (fault.path.empty() || fault.path == path) return &fault;
  return nullptr;
}
