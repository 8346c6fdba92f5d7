#pragma once
// The machine's MAC address for the statistics report: the first network adapter, in interface-index
// order, that is not a loopback interface and has a real (present, not all-zero) address.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace stats {

using HardwareAddress = std::array<uint8_t, 6>;

// "aa:bb:cc:dd:ee:ff" (an optional line end after it) as six bytes; nothing for any other text.
std::optional<HardwareAddress> ParseHardwareAddress(std::string_view text);

// Six upper-case hexadecimal pairs joined by "-", e.g. "00-1A-2B-3C-4D-5E".
std::string FormatMacAddress(const HardwareAddress& address);

// The first adapter's address under root (the layout of /sys/class/net), formatted; "0" when there is
// none.
std::string FirstAdapterMacAddress(const std::filesystem::path& root = "/sys/class/net");

}  // namespace stats
