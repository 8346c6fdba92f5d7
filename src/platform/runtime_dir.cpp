#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/cache_dir.h"
#include "platform/private_file.h"

namespace platform {

std::optional<std::string> RuntimeDirFrom(const char* xdg_runtime_dir, const std::string& shared_fallback,
                                          const std::optional<std::string>& cache_dir) {
  std::string xdg = xdg_runtime_dir ? xdg_runtime_dir : "";
  while (xdg.size() > 1 && xdg.back() == '/') xdg.pop_back();
  // Only an absolute path counts as set, as the base-directory rules say.
  if (!xdg.empty() && xdg.front() == '/' && IsPrivateFolder(xdg)) return xdg;
  // mkdir never follows a link and fails on any existing entry, which is then checked like any other.
  ::mkdir(shared_fallback.c_str(), 0700);
  if (IsPrivateFolder(shared_fallback)) return shared_fallback;
  if (!cache_dir) return std::nullopt;
  const std::string own = *cache_dir + "/run";
  ::mkdir(own.c_str(), 0700);
  if (IsPrivateFolder(own)) return own;
  return std::nullopt;
}

std::optional<std::string> RuntimeDir() {
  return RuntimeDirFrom(std::getenv("XDG_RUNTIME_DIR"), "/tmp/vantiko-" + std::to_string(::geteuid()), CacheDir());
}

}  // namespace platform
