/*
 * Lists a folder through one open descriptor and checks each entry relative to it, so renaming the
 * folder midway does not redirect the checks.
 */
#include "platform/own_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/eintr.h"
#include "platform/unique_fd.h"

namespace platform {

std::vector<std::string> OwnEntries(const std::string& folder, std::string_view prefix, mode_t type) {
  std::vector<std::string> names;
  UniqueFd fd(RetryOnEintr(
      [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK); }));
  if (!fd.valid()) return names;
  DIR* dir = ::fdopendir(fd.get());
  // Here fd still owns the descriptor and closes it; released earlier, it would leak.
  if (dir == nullptr) return names;
  fd.release();  // closedir closes it
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    struct stat st;
    // The prefix is tested first, sparing other names the fstatat; an entry removed meanwhile
    // fails it and is skipped.
    if (!name.starts_with(prefix) || ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        (st.st_mode & S_IFMT) != type || st.st_uid != ::geteuid())
      continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace platform
