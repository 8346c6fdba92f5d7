/*
 * Turns an elevation request into the helper's argument list and reads such a list back. Both
 * directions walk the same option table, so the two sides agree on the names and on which options
 * are required. The list holds name and value pairs, then the "--" mark, then the installer's
 * arguments, which are passed through unread.
 */
#include "install/elevation_request.h"

#include <array>
#include <cstddef>

namespace install {
namespace {

constexpr char kEndOfOptions[] = "--";

// Every option with the member it fills; a new gate input is one more row.
struct Option {
  const char* name;
  // Points into the request it is given, so the result is valid only as long as that request. The
  // same accessor serves for reading a member and for filling it.
  std::string* (*member)(ElevationRequest&);
  bool required;
};

constexpr std::array<Option, 9> kOptions = {{
    {"--installer", [](ElevationRequest& r) { return &r.installer; }, true},
    {"--md5", [](ElevationRequest& r) { return &r.announced.hash_code; }, true},
    {"--signature", [](ElevationRequest& r) { return &r.announced.signature; }, false},
    {"--version-code", [](ElevationRequest& r) { return &r.announced.version_code; }, false},
    {"--size", [](ElevationRequest& r) { return &r.announced.size; }, false},
    {"--forced", [](ElevationRequest& r) { return &r.announced.forced; }, false},
    {"--expires", [](ElevationRequest& r) { return &r.announced.expires; }, false},
    {"--floor", [](ElevationRequest& r) { return &r.floor; }, false},
    {"--launcher-folder", [](ElevationRequest& r) { return &r.launcher_folder; }, true},
}};

}  // namespace

std::vector<std::string> ElevationArguments(const ElevationRequest& request) {
  std::vector<std::string> args;
  // The table's accessors take a non-const request, so a copy is walked.
  ElevationRequest values = request;
  for (const Option& option : kOptions) {
    const std::string& value = *option.member(values);
    // A left-out option parses back as an empty member. A required one is written even when empty,
    // and the parser then refuses the list.
    if (!option.required && value.empty()) continue;
    args.push_back(option.name);
    args.push_back(value);
  }
  args.push_back(kEndOfOptions);
  args.insert(args.end(), request.installer_args.begin(), request.installer_args.end());
  return args;
}

std::optional<ElevationRequest> ParseElevationArguments(const std::vector<std::string>& args) {
  ElevationRequest request;
  std::array<bool, kOptions.size()> seen{};
  size_t i = 0;
  // Moving by pairs means that "--" ends the options only where a name is expected: in "--floor"
  // "--" the mark is the floor's value.
  for (; i < args.size() && args[i] != kEndOfOptions; i += 2) {
    size_t which = 0;
    while (which < kOptions.size() && args[i] != kOptions[which].name) ++which;
    // The first test must come first, as it keeps seen[which] in range; the last one does the same
    // for args[i + 1].
    if (which == kOptions.size() || seen[which] || i + 1 >= args.size()) return std::nullopt;
    seen[which] = true;
    *kOptions[which].member(request) = args[i + 1];
  }
  if (i >= args.size()) return std::nullopt;
  for (size_t which = 0; which < kOptions.size(); ++which)
    if (kOptions[which].required && (!seen[which] || kOptions[which].member(request)->empty())) return std::nullopt;
  // Here i stands on the mark, so the installer's arguments begin one further; there may be none.
  request.installer_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  return request;
}

}  // namespace install
