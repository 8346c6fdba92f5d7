/*
 * Measures text in the enlarged font and brings each result back to layout units.
 */
#include "toolkit/render/scaled_text_measurer.h"

#include "toolkit/layout/geometry.h"

namespace toolkit {

int ScaledTextMeasurer::LineHeight(const FontSpec& font) { return Down(base_.LineHeight(ScaledFont(font, Scale()))); }

int ScaledTextMeasurer::TextWidth(const FontSpec& font, std::string_view utf8) {
  return Down(base_.TextWidth(ScaledFont(font, Scale()), utf8));
}

int ScaledTextMeasurer::WrappedHeight(const FontSpec& font, std::string_view utf8, int width) {
  // The wrap width is scaled as well, in long long so that the product cannot overflow before it
  // is clamped.
  return Down(
      base_.WrappedHeight(ScaledFont(font, Scale()), utf8, ClampToInt(static_cast<long long>(width) * Scale())));
}

}  // namespace toolkit
