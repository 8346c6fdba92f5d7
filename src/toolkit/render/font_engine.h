#pragma once
// Text in the toolkit's fonts, with FreeType glyphs. A face that is not installed (the layouts name
// "微软雅黑") is replaced by an installed face that covers Chinese; characters that the face lacks
// come from the Chinese face, then from any installed face that has them. Bold is emboldened and
// italic slanted synthetically. The font size is the character (em) height in pixels; sizes of 0 or
// less mean 12, sizes above 512 are drawn at 512.
//
// Glyphs are cached for the engine's lifetime (the toolkit's texts use a few hundred characters).
// All members may be called from any thread; FreeType itself is only used under the engine's lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/layout/text_measure.h"
#include "toolkit/render/text_layout.h"

namespace toolkit {

struct FontMetrics {
  int ascent = 0;            // baseline below the line's top
  int descent = 0;           // line's bottom below the baseline
  int line_height = 0;       // ascent + descent
  int underline_offset = 0;  // top of the underline below the baseline
  int underline_thickness = 1;
};

// One rendered glyph: 8-bit coverage rows, placed relative to the pen position on the baseline.
struct GlyphImage {
  int left = 0;  // from the pen position to the bitmap's first column
  int top = 0;   // from the baseline up to the bitmap's first row
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::vector<std::uint8_t> coverage;  // width * rows
};

// The font `scale` times larger (its size as drawn, times the scale).
FontSpec ScaledFont(const FontSpec& font, int scale);

class FontEngine : public ITextMeasurer {
 public:
  FontEngine();
  ~FontEngine() override;
  FontEngine(const FontEngine&) = delete;
  FontEngine& operator=(const FontEngine&) = delete;

  // False when FreeType could not start or no face at all is installed; every measure is then 0.
  bool Available() const;

  int LineHeight(const FontSpec& font) override;
  int TextWidth(const FontSpec& font, std::string_view utf8) override;
  int WrappedHeight(const FontSpec& font, std::string_view utf8, int width) override;

  FontMetrics Metrics(const FontSpec& font);
  int Advance(const FontSpec& font, char32_t c);
  AdvanceFn AdvanceOf(const FontSpec& font);
  // The glyph stays valid for the engine's lifetime.
  const GlyphImage& Glyph(const FontSpec& font, char32_t c);

  std::vector<std::u32string> Wrap(const FontSpec& font, std::string_view utf8, int width);

  // Family of the face that draws `font` (after fallback); empty when none.
  std::string ResolvedFamily(const FontSpec& font);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  mutable std::mutex mutex_;
};

}  // namespace toolkit
