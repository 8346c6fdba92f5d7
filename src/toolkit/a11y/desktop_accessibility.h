#pragma once
// Whether the desktop wants assistive technologies served, and where its accessibility bus is.
//
// The desktop says so on the session bus: org.a11y.Bus's org.a11y.Status IsEnabled (which follows the
// toolkit-accessibility setting) or ScreenReaderEnabled. VANTIKO_ACCESSIBILITY=1 serves them
// regardless and =0 never (for tests and for users whose desktop does not say). The accessibility bus
// is the one AT_SPI_BUS_ADDRESS names, else the one org.a11y.Bus's GetAddress returns.

#include <optional>
#include <string>

namespace toolkit::a11y {

enum class Switch { kOn, kOff, kAskDesktop };
// The switch that VANTIKO_ACCESSIBILITY's value (null: unset) sets.
Switch SwitchFromEnvironment(const char* value);

// The address of the accessibility bus when assistive technologies are to be served, else none (also
// when there is no session bus or no accessibility bus). Asks the session bus, so it may wait for it
// (at most a few seconds); call it only when a window is about to be seen.
std::optional<std::string> AccessibilityBusAddress();

}  // namespace toolkit::a11y
