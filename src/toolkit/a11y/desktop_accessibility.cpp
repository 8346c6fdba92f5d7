/*
 * Settles whether to serve assistive technologies and, if so, on which bus. The environment switch
 * is read first because it can settle the answer before libsystemd is loaded or a bus is opened.
 * After that the session bus is asked for its status flags and, when no fixed address is set, for
 * the address. Every failure on the way ends in nullopt, so a caller cannot tell "not wanted" from
 * "not reachable".
 */
#include "toolkit/a11y/desktop_accessibility.h"

#include <cstdlib>
#include <string_view>

#include "toolkit/a11y/sd_bus_handles.h"

namespace toolkit::a11y {
namespace {

constexpr char kBusName[] = "org.a11y.Bus";
constexpr char kBusPath[] = "/org/a11y/bus";

// A failed query reads as false. sd-bus stores a 'b' value as an int, so flag must not become a
// bool.
bool StatusFlag(sd_bus* session, const char* property) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int flag = 0;
  const int r =
      Sd().sd_bus_get_property_trivial(session, kBusName, kBusPath, "org.a11y.Status", property, &error, 'b', &flag);
  Sd().sd_bus_error_free(&error);
  return r >= 0 && flag;
}

}  // namespace

Switch SwitchFromEnvironment(const char* value) {
  if (!value) return Switch::kAskDesktop;
  const std::string_view v(value);
  if (v == "1") return Switch::kOn;
  if (v == "0") return Switch::kOff;
  return Switch::kAskDesktop;
}

std::optional<std::string> AccessibilityBusAddress() {
  const Switch on = SwitchFromEnvironment(std::getenv("VANTIKO_ACCESSIBILITY"));
  if (on == Switch::kOff) return std::nullopt;
  const char* fixed = std::getenv("AT_SPI_BUS_ADDRESS");
  if (on == Switch::kOn && fixed && *fixed) return std::string(fixed);

  if (!LoadSdBus()) return std::nullopt;
  BusHandle session;
  if (Sd().sd_bus_open_user(&session.get()) < 0) return std::nullopt;
  Sd().sd_bus_set_method_call_timeout(session.get(), kBusCallTimeoutUs);
  if (on == Switch::kAskDesktop && !StatusFlag(session.get(), "IsEnabled") &&
      !StatusFlag(session.get(), "ScreenReaderEnabled"))
    return std::nullopt;
  // Only the ask-desktop case gets here with a fixed address: the desktop's consent is needed
  // before it is used.
  if (fixed && *fixed) return std::string(fixed);

  sd_bus_error error = SD_BUS_ERROR_NULL;
  MessageHandle reply;
  const int r =
      Sd().sd_bus_call_method(session.get(), kBusName, kBusPath, kBusName, "GetAddress", &error, &reply.get(), "");
  Sd().sd_bus_error_free(&error);
  const char* address = nullptr;
  if (r < 0 || Sd().sd_bus_message_read(reply.get(), "s", &address) < 0 || !address || !*address) return std::nullopt;
  // The string read belongs to reply, so it is copied before the handle releases the message.
  return std::string(address);
}

}  // namespace toolkit::a11y
