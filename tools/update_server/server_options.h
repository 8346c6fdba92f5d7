#pragma once
// Command line of the test update server.

#include <optional>
#include <string>
#include <vector>

enum class FaultMode { kRefuse, kStall, kNotFound, kDrop, kNoLength, kRedirect, kSlow };

struct Fault {
  FaultMode mode;
  std::string path;  // empty: every path
};

struct ServerOptions {
  int port = 0;  // 0: any free port
  std::string answer_file;
  std::string packages_dir;
  std::string stats_file;
  std::vector<Fault> faults;
};

// Parses the arguments after the program name; nothing (and a message in error) on bad usage.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, std::string& error);

// The fault that applies to a request path, if any (the first matching one).
const Fault* FaultFor(const ServerOptions& options, const std::string& path);

extern const char kServerUsage[];
