/*
 * Builds a fresh variable list: four entries set here come first, then those of the given entries
 * whose name and value both pass the filters. Accepted entries are copied unchanged, in their
 * given order.
 */
#include "elevate/clean_environment.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace elevate {
namespace {

constexpr char kSearchPath[] = "/usr/sbin:/usr/bin:/sbin:/bin";
constexpr size_t kMaxValue = 256;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool PassesName(std::string_view name) {
  if (name == "LANG" || name == "LANGUAGE" || name == "TERM" || name == "PKEXEC_UID") return true;
  // all_of covers the whole name, so lower case or digits fail it.
  return name.size() > 3 && name.starts_with("LC_") &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
}

bool PlainValue(std::string_view name, std::string_view value) {
  if (value.size() > kMaxValue) return false;
  // all_of accepts an empty range, so an empty PKEXEC_UID is refused separately.
  if (name == "PKEXEC_UID") return !value.empty() && std::all_of(value.begin(), value.end(), IsDigit);
  // The set has no slash, so values holding a path are dropped.
  return std::all_of(value.begin(), value.end(), [](char c) {
    return IsLetter(c) || IsDigit(c) || std::string_view("._-@:+,=").find(c) != std::string_view::npos;
  });
}

}  // namespace

std::vector<std::string> CleanEnvironment(const std::vector<std::string>& given, const std::string& user,
                                          const std::string& home) {
  std::vector<std::string> clean = {std::string("PATH=") + kSearchPath, "HOME=" + home, "USER=" + user,
                                    "LOGNAME=" + user};
  std::set<std::string_view> seen;
  for (const std::string& entry : given) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string_view name = std::string_view(entry).substr(0, equals);
    // Recorded before the filters run, so a first entry that is refused still blocks later ones of
    // the same name.
    if (!seen.insert(name).second) continue;
    if (PassesName(name) && PlainValue(name, std::string_view(entry).substr(equals + 1))) clean.push_back(entry);
  }
  return clean;
}

}  // namespace elevate
