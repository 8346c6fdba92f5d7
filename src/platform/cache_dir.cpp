#include "platform/cache_dir.h"

#include <cstdlib>
#include <string_view>

#include "platform/private_file.h"

namespace platform {
namespace {

constexpr char kProgramFolder[] = "vantiko";

}  // namespace

std::optional<std::string> CacheDirFrom(const char* xdg_cache_home, const char* home) {
  std::string base;
  // The base-directory rules ignore a relative value, as if it were not set.
  if (xdg_cache_home && xdg_cache_home[0] == '/') {
    base = xdg_cache_home;
  } else if (home && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else {
    return std::nullopt;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return MakePrivateFolder((base == "/" ? "" : base) + "/" + kProgramFolder);
}

std::optional<std::string> CacheDir() { return CacheDirFrom(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")); }

}  // namespace platform
