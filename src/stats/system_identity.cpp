#include "stats/system_identity.h"

#include "build_config.h"
#include "stats/mac_address.h"
#include "stats/os_release.h"

namespace stats {

std::string GetMacAddress() { return FirstAdapterMacAddress(); }

std::string GetOsName() { return OsNameFromOsRelease("/etc/os-release"); }

std::string GetFileVersion() {
  return FormatFileVersion((VANTIKO_VERSION_MAJOR << 16) | VANTIKO_VERSION_MINOR,
                           (VANTIKO_VERSION_PATCH << 16) | VANTIKO_VERSION_TWEAK);
}

std::string FormatFileVersion(uint32_t version_ms, uint32_t version_ls) {
  return std::to_string(version_ms >> 16) + "." + std::to_string(version_ms & 0xFFFF) + "." +
         std::to_string(version_ls >> 16) + "." + std::to_string(version_ls & 0xFFFF);
}

}  // namespace stats
