#pragma once
// What a control's look is made of, decided without drawing: image references, text format and colour,
// the filled part of a progress bar. Pure functions.

#include <cstdint>

#include "toolkit/controls/text_style.h"
#include "toolkit/loop/win_types.h"
#include "toolkit/render/image_geometry.h"
#include "toolkit/render/image_spec.h"
#include "toolkit/render/painter.h"

namespace toolkit {

// The part of a state image to draw: part `part` of `count` equal parts cut side by side from the
// image's source area (the whole image when the reference names none).
RECT StatePartSource(const ImageSpec& spec, int image_width, int image_height, int part, int count);

TextFormat ToTextFormat(const TextStyle& style);

// The control's own colour for its state, else the window's default for that state.
std::uint32_t TextColor(const TextStyle& style, bool enabled, std::uint32_t default_color,
                        std::uint32_t default_disabled_color);

// The left part of the bar that shows progress: (value - min) / (max - min) of its width, with the
// value held inside min..max; empty when the range is empty.
RECT ProgressFillRect(const RECT& bar, int min, int max, int value);

}  // namespace toolkit
