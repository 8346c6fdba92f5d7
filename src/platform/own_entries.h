#pragma once
// Finding what this user left in folders that every account shares (/tmp, /dev/shm): only the user's
// own entries are ever candidates, so nothing another account put there is touched.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The names in folder that begin with prefix and name an entry of this user (effective uid) of the
// given type (S_IFREG, S_IFDIR, ...), looked at without following links, in no particular order.
std::vector<std::string> OwnEntries(const std::string& folder, std::string_view prefix, mode_t type);

}  // namespace platform
