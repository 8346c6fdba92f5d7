#pragma once
// How a control draws its text: font id, colours, insets, alignment, wrapping and ellipsis. Shared by
// the text controls and the rich edit, with one attribute table.

#include <cstdint>
#include <string_view>

#include "toolkit/loop/win_types.h"
#include "toolkit/render/alignment.h"

namespace toolkit {

struct TextStyle {
  int font = -1;                     // font id of the window; -1 or unknown: the default font
  std::uint32_t color = 0;           // ARGB; 0: the window's default text colour
  std::uint32_t disabled_color = 0;  // ARGB; 0: the window's default disabled colour
  RECT padding;
  HAlign halign = HAlign::kLeft;
  VAlign valign = VAlign::kCenter;
  bool single_line = true;
  bool end_ellipsis = false;
  bool operator==(const TextStyle&) const = default;
};

// Applies a text attribute (font, textcolor, disabledtextcolor, textpadding, align, valign,
// endellipsis); false when `name` is none of them.
bool ApplyTextStyleAttribute(TextStyle& style, std::string_view name, std::string_view value);

}  // namespace toolkit
