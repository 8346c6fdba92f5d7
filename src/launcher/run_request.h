#pragma once
// The "Run" request that a second launcher sends to the running one: WM_COPYDATA carrying the bytes
// "Run" and a terminating zero.

#include <string_view>

#include "toolkit/loop/win_types.h"

namespace launcher {

inline constexpr char kRunRequest[] = "Run";

// True when the payload, read as a zero-terminated string within its cbData bytes, is exactly "Run"
// (letter case included). A null message, null data or no zero within cbData never matches.
bool IsRunRequest(const COPYDATASTRUCT* data);

}  // namespace launcher
