/*
 * Picks the cache folder from the two environment values and leaves its creation and checks to
 * MakePrivateFolder.
 */
#include "platform/cache_dir.h"

#include <cstdlib>

#include "platform/private_file.h"
#include "platform/xdg_dirs.h"

namespace platform {
namespace {

constexpr char kProgramFolder[] = "vantiko";

}  // namespace

std::optional<std::string> CacheDirFrom(const char* xdg_cache_home, const char* home) {
  const std::string base = XdgBaseDirFrom(xdg_cache_home, home, ".cache");
  if (base.empty()) return std::nullopt;
  // A base of "/" is treated as empty, giving "/vantiko" rather than "//vantiko".
  return MakePrivateFolder((base == "/" ? "" : base) + "/" + kProgramFolder);
}

std::optional<std::string> CacheDir() { return CacheDirFrom(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")); }

}  // namespace platform
