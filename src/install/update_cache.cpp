#include "install/update_cache.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "install/names.h"
#include "net/version_check.h"
#include "platform/atomic_write.h"
#include "platform/bounded_read.h"
#include "platform/cache_dir.h"
#include "platform/own_entries.h"
#include "platform/private_file.h"
#include "platform/process.h"

namespace install {

namespace {

// /tmp, not $TMPDIR: a run-only folder holds nothing that outlives the run, mkdtemp makes it private
// wherever it is, and its leftovers are found where every launcher puts them.
constexpr char kRunOnlyParent[] = "/tmp";
constexpr char kRunOnlyPrefix[] = "vantiko-update-";
// What mkdtemp puts in place of "XXXXXX".
constexpr size_t kRunOnlySuffixLength = 6;

}  // namespace

UpdateCacheFolder GetUpdateCacheFolder() {
  if (std::optional<std::string> dir = platform::CacheDir()) return UpdateCacheFolder{*dir + "/", true, nullptr};
  std::string pattern = std::string(kRunOnlyParent) + "/" + kRunOnlyPrefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return UpdateCacheFolder{std::string(), false, nullptr};
  auto in_use = std::make_shared<const platform::UniqueFd>(
      ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return UpdateCacheFolder{pattern + "/", false, std::move(in_use)};
}

void RemoveRunOnlyFolder(const UpdateCacheFolder& folder) {
  if (folder.kept || folder.dir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder.dir, ignored);
}

void RemoveStaleRunOnlyFolders() {
  for (const std::string& name : platform::OwnEntries(kRunOnlyParent, kRunOnlyPrefix, S_IFDIR)) {
    const std::string folder = std::string(kRunOnlyParent) + "/" + name;
    if (name.size() != std::string_view(kRunOnlyPrefix).size() + kRunOnlySuffixLength ||
        platform::UsedByOwnProcess(folder))
      continue;
    RemoveRunOnlyFolder(UpdateCacheFolder{folder + "/", false, nullptr});
  }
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
