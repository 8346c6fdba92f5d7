#pragma once
// The probes that describe this machine and the launcher to the statistics endpoint. None of them
// fails outward: a failure gives its fallback text.

#include <string>

namespace stats {

// The first adapter's MAC address, "00-1A-2B-3C-4D-5E"; "0" when there is none.
std::string GetMacAddress();

// The PRETTY_NAME of /etc/os-release; "未知操作系统" when it cannot be read.
std::string GetOsName();

// The launcher's own version, "1.2.0.0".
std::string GetFileVersion();

}  // namespace stats
