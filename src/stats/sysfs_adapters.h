#pragma once
// The network adapters of this machine as NetBIOS LANA numbers: the interfaces of /sys/class/net in
// interface-index order, without loopback interfaces and without missing or all-zero addresses;
// LANA i is the i-th of them.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "stats/netbios_mac.h"

namespace stats {

// "aa:bb:cc:dd:ee:ff" (an optional line end after it) as six bytes; nothing for any other text.
std::optional<HardwareAddress> ParseHardwareAddress(std::string_view text);

class CSysfsAdapters : public INetbiosAdapters {
 public:
  explicit CSysfsAdapters(const std::filesystem::path& root = "/sys/class/net");

  uint8_t Enumerate(std::vector<uint8_t>& lanas) override;
  uint8_t Reset(uint8_t lana) override;
  uint8_t AdapterStatus(uint8_t lana, HardwareAddress& address) override;

 private:
  std::vector<HardwareAddress> addresses_;
};

}  // namespace stats
