/*
 * Computes source rectangles, text colours and progress fills as plain values, which leaves the
 * painter only the drawing.
 */
#include "toolkit/paint/paint_rules.h"

#include <algorithm>

#include "toolkit/controls/button.h"

namespace toolkit {

RECT StatePartSource(const ImageSpec& spec, int image_width, int image_height, int part, int count) {
  const RECT area = ResolveSource(spec.source, image_width, image_height);
  const RECT cut = StateImageSource(area.Width(), area.Height(), part, count);
  // The cut is relative to the source area, so the area's corner is added: an area starting at 10
  // and a cut from 30 to 60 give 40 to 70.
  return {area.left + cut.left, area.top + cut.top, area.left + cut.right, area.top + cut.bottom};
}

TextFormat ToTextFormat(const TextStyle& style) {
  TextFormat format;
  format.halign = style.halign;
  format.valign = style.valign;
  format.single_line = style.single_line;
  format.end_ellipsis = style.end_ellipsis;
  return format;
}

std::uint32_t TextColor(const TextStyle& style, bool enabled, std::uint32_t default_color,
                        std::uint32_t default_disabled_color) {
  // A colour of 0 counts as not set.
  if (!enabled) return style.disabled_color != 0 ? style.disabled_color : default_disabled_color;
  return style.color != 0 ? style.color : default_color;
}

RECT ProgressFillRect(const RECT& bar, int min, int max, int value) {
  if (max <= min) return {bar.left, bar.top, bar.left, bar.bottom};
  const long long done = std::clamp<long long>(value, min, max) - min;
  const long long width = static_cast<long long>(bar.right) - bar.left;
  // For a bar 200 wide, range 50 to 150 and value 75, this is 200 * 25 / 100 = 50. The 64-bit
  // product cannot overflow.
  const long long filled = width * done / (static_cast<long long>(max) - min);
  return {bar.left, bar.top, static_cast<int>(bar.left + filled), bar.bottom};
}

}  // namespace toolkit
