#pragma once
// The MAC address as the NetBIOS procedure finds it: enumerate the LANA numbers, reset them until one
// reset succeeds, then ask the adapter status of the first enumerated LANA (always the first, whichever
// reset succeeded). Any step that fails gives "0".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace stats {

using HardwareAddress = std::array<uint8_t, 6>;

// The three NetBIOS commands the procedure uses; each returns a NetBIOS return code, 0 for success.
class INetbiosAdapters {
 public:
  virtual ~INetbiosAdapters() = default;
  virtual uint8_t Enumerate(std::vector<uint8_t>& lanas) = 0;
  virtual uint8_t Reset(uint8_t lana) = 0;
  virtual uint8_t AdapterStatus(uint8_t lana, HardwareAddress& address) = 0;
};

// NetBIOS "invalid LANA number", for sources that have no adapter under a number.
inline constexpr uint8_t kNrcBridge = 0x23;

// Six upper-case hexadecimal pairs joined by "-", e.g. "00-1A-2B-3C-4D-5E".
std::string FormatMacAddress(const HardwareAddress& address);

std::string MacAddressFromNetbios(INetbiosAdapters& adapters);

}  // namespace stats
