#pragma once
// Text measured for a window drawn at a whole-number scale: each size is that of the text drawn in
// the font `scale` times larger, divided by the scale and rounded up, so that a rectangle laid out
// from it holds the drawn text. At scale 1 the measures are the underlying measurer's own.

#include "toolkit/render/font_engine.h"
#include "toolkit/text_measure.h"

namespace toolkit {

class ScaledTextMeasurer : public ITextMeasurer {
 public:
  ScaledTextMeasurer(ITextMeasurer& base, int scale) : base_(base), scale_(scale < 1 ? 1 : scale) {}

  int LineHeight(const FontSpec& font) override;
  int TextWidth(const FontSpec& font, std::string_view utf8) override;
  int WrappedHeight(const FontSpec& font, std::string_view utf8, int width) override;

 private:
  int Down(int device) const { return device <= 0 ? device : (device + scale_ - 1) / scale_; }

  ITextMeasurer& base_;
  int scale_;
};

}  // namespace toolkit
