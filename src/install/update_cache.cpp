#include "install/update_cache.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "install/names.h"
#include "net/version_check.h"
#include "platform/atomic_write.h"
#include "platform/bounded_read.h"
#include "platform/cache_dir.h"
#include "platform/private_file.h"

namespace install {

UpdateCacheFolder GetUpdateCacheFolder() {
  if (std::optional<std::string> dir = platform::CacheDir()) return UpdateCacheFolder{*dir + "/", true};
  // /tmp, not $TMPDIR: this folder holds nothing that outlives the run, and mkdtemp makes it private
  // wherever it is.
  std::string pattern = "/tmp/vantiko-update-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return UpdateCacheFolder{std::string(), false};
  return UpdateCacheFolder{pattern + "/", false};
}

void RemoveRunOnlyFolder(const UpdateCacheFolder& folder) {
  if (folder.kept || folder.dir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder.dir, ignored);
}

std::string InstallerCachePath(const std::string& folder) { return folder + "/" + kInstallerCacheFileName; }

std::string UpdateInfoCachePath(const std::string& folder) { return folder + "/" + kUpdateInfoCacheFileName; }

bool WriteUpdateInfo(const std::string& path, std::string_view text) {
  return platform::WriteFileAtomically(path, text, 0600, platform::ExistingFile::kReplace) && !text.empty();
}

std::string ReadUpdateInfo(const std::string& path) {
  platform::UniqueFd fd = platform::OpenPrivateFile(path);
  if (!fd.valid()) return std::string();
  // One byte over the bound tells an answer at the limit from one beyond it.
  std::optional<std::string> text = platform::ReadUpTo(fd.get(), net::kMaxVersionAnswerBytes + 1);
  if (!text || text->size() > net::kMaxVersionAnswerBytes) return std::string();
  return std::move(*text);
}

}  // namespace install
