#pragma once
// Text measured for a window drawn at a whole-number scale: each size is that of the text drawn in
// the font `scale` times larger, divided by the scale and rounded up, so that a rectangle laid out
// from it holds the drawn text. At scale 1 the measures are the underlying measurer's own. The scale
// may be asked for at the first measure (a window reads it from the display only when it needs it).

#include <algorithm>
#include <functional>
#include <utility>

#include "toolkit/layout/text_measure.h"
#include "toolkit/render/font_engine.h"

namespace toolkit {

class ScaledTextMeasurer : public ITextMeasurer {
 public:
  ScaledTextMeasurer(ITextMeasurer& base, std::function<int()> scale) : base_(base), source_(std::move(scale)) {}
  ScaledTextMeasurer(ITextMeasurer& base, int scale) : ScaledTextMeasurer(base, [scale] { return scale; }) {}

  int LineHeight(const FontSpec& font) override;
  int TextWidth(const FontSpec& font, std::string_view utf8) override;
  int WrappedHeight(const FontSpec& font, std::string_view utf8, int width) override;

 private:
  int Scale() {
    if (scale_ == 0) scale_ = std::max(1, source_());
    return scale_;
  }
  int Down(int device) { return device <= 0 ? device : (device + Scale() - 1) / Scale(); }

  ITextMeasurer& base_;
  std::function<int()> source_;
  int scale_ = 0;  // 0: not asked yet
};

}  // namespace toolkit
