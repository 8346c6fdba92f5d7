#pragma once
// The whole-number factor by which windows are drawn larger on high-density screens, as the desktop
// asks: GDK_SCALE when it holds a positive whole number, else the X resource Xft.dpi divided by 96 and
// rounded to the nearest whole number, else 1. The factor is held within 1..kMaxScale, so that a
// strange setting cannot ask for frames beyond any screen.

#include <optional>
#include <string_view>

namespace toolkit {

inline constexpr int kMaxScale = 8;

// Pure: the factor from the two settings (absent when not set).
int ScaleFactor(std::optional<std::string_view> gdk_scale, std::optional<std::string_view> xft_dpi);

// The value of Xft.dpi in an X resource database text (lines "name:<blanks>value"), if present.
std::optional<std::string_view> XftDpiResource(std::string_view resources);

// The factor of this process's desktop now: the environment and, with a display, its resources.
int DisplayScale();

}  // namespace toolkit
