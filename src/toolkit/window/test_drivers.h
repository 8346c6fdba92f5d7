#pragma once
// Driving a window as a user would, for tests, benchmarks and the snapshot tool: messages sent through
// the same input path as the display's, so that what they show is what a user gets.

#include <string_view>

#include "toolkit/loop/win_types.h"
#include "toolkit/window/window_impl_base.h"

namespace toolkit {

class CControlUI;

// The centre of a laid-out control, in its window's client coordinates: where a click on it lands.
POINT CentreOf(const CControlUI& control);

// The pointer moves onto the control's centre (after the tree is laid out), presses and releases the
// left button. False when the control is not found or not visible.
bool ClickControl(WindowImplBase& window, std::string_view name);
// The pointer moves onto the control's centre; false as for ClickControl.
bool HoverControl(WindowImplBase& window, std::string_view name);
// The pointer moves to a client point, presses and releases the left button.
void ClickAt(WindowImplBase& window, POINT pt);
// A key press, with Shift held when asked.
void PressKey(WindowImplBase& window, WPARAM vk, bool shift = false);

}  // namespace toolkit
