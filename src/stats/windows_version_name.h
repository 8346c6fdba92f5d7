#pragma once
// The two decision tables that name a Windows release: first from the true kernel numbers, then from
// the compatibility view that GetVersionExW reports (where Windows 8.1 and later report 6.2).

#include <cstdint>
#include <optional>
#include <string>

namespace stats {

// Stage 1: 6.3 and 10.0 are named; anything else goes on to stage 2.
std::optional<std::string> KernelVersionName(uint32_t major, uint32_t minor);

// What GetVersionExW, GetSystemInfo and GetSystemMetrics(SM_SERVERR2) report.
struct CompatibilityVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t platform_id = 0;             // 1 Windows 9x, 2 Windows NT
  uint8_t product_type = 0;             // 1 workstation
  uint16_t processor_architecture = 0;  // 9 AMD64
  int server_r2 = 0;
};

// Stage 2: the name, the empty text for a known major with an unknown minor, "未知操作系统" for an
// unknown major.
std::string CompatibilityVersionName(const CompatibilityVersion& version);

struct KernelVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
};

// Both stages: kernel is nothing when the kernel entry point is missing, compatibility is nothing when
// GetVersionExW failed (which gives the empty text).
std::string WindowsOsName(const std::optional<KernelVersion>& kernel,
                          const std::optional<CompatibilityVersion>& compatibility);

}  // namespace stats
