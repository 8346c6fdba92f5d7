/*
 * Runs the enumerate, reset and status sequence on the given adapters and turns the six bytes it
 * yields into text.
 */
#include "stats/netbios_mac.h"

#include <cstdio>

namespace stats {

std::string FormatMacAddress(const HardwareAddress& a) {
  // Six pairs and five dashes are 17 characters, plus the terminator.
  char text[18];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

std::string MacAddressFromNetbios(INetbiosAdapters& adapters) {
  std::vector<uint8_t> lanas;
  if (adapters.Enumerate(lanas) != 0) return "0";
  if (!lanas.empty()) {
    bool reset = false;
    for (uint8_t lana : lanas) {
      if (adapters.Reset(lana) == 0) {
        reset = true;
        break;
      }
    }
    if (!reset) return "0";
  }
  // With no LANA enumerated, number 0 is asked without a reset.
  HardwareAddress address{};
  if (adapters.AdapterStatus(lanas.empty() ? 0 : lanas.front(), address) != 0) return "0";
  return FormatMacAddress(address);
}

}  // namespace stats
