/*
 * Ties each identity probe to its source: the default sysfs root, the os-release file or the
 * build's version constant.
 */
#include "stats/system_identity.h"

#include "build_config.h"
#include "stats/mac_address.h"
#include "stats/os_release.h"

namespace stats {

std::string GetMacAddress() { return FirstAdapterMacAddress(); }

std::string GetOsName() { return OsNameFromOsRelease("/etc/os-release"); }

std::string GetFileVersion() { return VANTIKO_VERSION; }

}  // namespace stats
