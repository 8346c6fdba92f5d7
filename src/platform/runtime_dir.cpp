#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {
namespace {

// A real folder (not a link to one) of this user that nobody else can write into.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::optional<std::string> RuntimeDirFrom(const char* xdg_runtime_dir, const std::string& fallback) {
  std::string xdg = xdg_runtime_dir ? xdg_runtime_dir : "";
  while (xdg.size() > 1 && xdg.back() == '/') xdg.pop_back();
  // Only an absolute path counts as set, as the base-directory rules say.
  if (!xdg.empty() && xdg.front() == '/' && IsPrivateFolder(xdg)) return xdg;
  // mkdir never follows a link and fails on any existing entry, which is then checked like any other.
  ::mkdir(fallback.c_str(), 0700);
  if (IsPrivateFolder(fallback)) return fallback;
  return std::nullopt;
}

std::optional<std::string> RuntimeDir() {
  return RuntimeDirFrom(std::getenv("XDG_RUNTIME_DIR"), "/tmp/vantiko-" + std::to_string(::geteuid()));
}

}  // namespace platform
