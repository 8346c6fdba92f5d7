#pragma once
// Text measurement as the layout needs it. The font engine implements it with FreeType; layout code
// and its tests only see this interface.

#include <string>
#include <string_view>

namespace toolkit {

struct FontSpec {
  std::string face;  // face name as the layout gives it; the engine falls back to an installed face
  int size = 12;     // character height in pixels
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool operator==(const FontSpec&) const = default;
};

class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  // Height of one line of text in this font, in pixels.
  virtual int LineHeight(const FontSpec& font) = 0;
  // Width of the text drawn on one line (UTF-8; invalid bytes count as U+FFFD).
  virtual int TextWidth(const FontSpec& font, std::string_view utf8) = 0;
  // Height of the text word-wrapped at `width` pixels (explicit line breaks honoured).
  virtual int WrappedHeight(const FontSpec& font, std::string_view utf8, int width) = 0;
};

}  // namespace toolkit
