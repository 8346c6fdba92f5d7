/*
 * Turns Windows version numbers into product names. WindowsOsName tries the kernel numbers first
 * and falls back to the compatibility view, where the major number picks a table and the minor
 * number a row. Where releases share a number, the platform, product type, processor or R2 flag
 * decides.
 */
#include "stats/windows_version_name.h"

namespace stats {

namespace {
constexpr uint32_t kPlatformWin32Windows = 1;
constexpr uint32_t kPlatformWin32Nt = 2;
constexpr uint8_t kNtWorkstation = 1;
constexpr uint16_t kArchitectureAmd64 = 9;

std::string ByProductType(const CompatibilityVersion& v, const char* workstation, const char* server) {
  // Anything but a workstation counts as a server, the default 0 included.
  return v.product_type == kNtWorkstation ? workstation : server;
}

std::string Windows4Name(const CompatibilityVersion& v) {
  switch (v.minor) {
    case 0:
      // NT 4.0 and Windows 95 share version 4.0, so only the platform tells them apart.
      if (v.platform_id == kPlatformWin32Nt) return "Microsoft Windows NT 4.0";
      if (v.platform_id == kPlatformWin32Windows) return "Microsoft Windows 95";
      return "";
    case 10: return "Microsoft Windows 98";
    case 90: return "Microsoft Windows Me";
    default: return "";
  }
}

std::string Windows5Name(const CompatibilityVersion& v) {
  switch (v.minor) {
    case 0: return "Microsoft Windows 2000";
    case 1: return "Microsoft Windows XP";
    case 2:
      // Version 5.2 is shared too: product type 1 with architecture 9 is the XP edition, and every
      // other combination gets a server name.
      if (v.product_type == kNtWorkstation && v.processor_architecture == kArchitectureAmd64)
        return "Microsoft Windows XP Professional x64 Edition";
      return v.server_r2 == 0 ? "Microsoft Windows Server 2003" : "Microsoft Windows Server 2003 R2";
    default: return "";
  }
}

std::string Windows6Name(const CompatibilityVersion& v) {
  switch (v.minor) {
    case 0: return ByProductType(v, "Microsoft Windows Vista", "Microsoft Windows Server 2008");
    case 1: return ByProductType(v, "Microsoft Windows 7", "Microsoft Windows Server 2008 R2");
    case 2: return ByProductType(v, "Microsoft Windows 8", "Microsoft Windows Server 2012");
    default: return "";
  }
}
}  // namespace

std::optional<std::string> KernelVersionName(uint32_t major, uint32_t minor) {
  if (major == 6 && minor == 3) return "Microsoft Windows 8.1";
  if (major == 10 && minor == 0) return "Microsoft Windows 10";
  return std::nullopt;
}

std::string CompatibilityVersionName(const CompatibilityVersion& v) {
  switch (v.major) {
    case 4: return Windows4Name(v);
    case 5: return Windows5Name(v);
    case 6: return Windows6Name(v);
    default: return "未知操作系统";
  }
}

std::string WindowsOsName(const std::optional<KernelVersion>& kernel,
                          const std::optional<CompatibilityVersion>& compatibility) {
  if (kernel) {
    // Kernel 10.0 is named here even if the compatibility view says 6.2. Kernel 6.1 is not in the
    // first table and goes on, to become Windows 7 or Server 2008 R2.
    if (std::optional<std::string> name = KernelVersionName(kernel->major, kernel->minor)) return *name;
  }
  return compatibility ? CompatibilityVersionName(*compatibility) : "";
}

}  // namespace stats
