#pragma once
// Draws into a Bitmap. A small state stack holds the clip rectangle; nothing is ever drawn outside
// the current clip. Colours are straight ARGB (0xAARRGGBB).
//
// A painter made with a scale draws every coordinate unit as that many pixels of the bitmap: text in
// fonts that many times larger, images from the pictures drawn for that scale when there are some
// (else stretched), nine-grid borders that many times wider.

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/loop/win_types.h"
#include "toolkit/render/alignment.h"
#include "toolkit/render/bitmap.h"
#include "toolkit/render/font_engine.h"
#include "toolkit/render/image_cache.h"
#include "toolkit/render/image_geometry.h"
#include "toolkit/render/image_spec.h"

namespace toolkit {

struct TextFormat {
  HAlign halign = HAlign::kLeft;
  VAlign valign = VAlign::kTop;
  bool single_line = true;    // false: word-wrapped at the rectangle's width
  bool end_ellipsis = false;  // text that does not fit ends in "…"
};

class Painter {
 public:
  explicit Painter(Bitmap& target, int scale = 1);
  int scale() const { return state_.scale; }

  void Save();
  // Returns to the state of the matching Save(); without one, nothing happens.
  void Restore();
  // Narrows the clip to its intersection with `rect`.
  void ClipTo(const RECT& rect);
  RECT ClipRect() const;

  void FillRect(const RECT& rect, std::uint32_t argb);
  // Stretches `source` of the image over `dest` (bilinear, alpha-blended); with a corner, as a
  // nine-grid whose borders keep their size. Source and corner are in units of an image drawn for
  // scale 1; `image_scale` is the scale the image was drawn for.
  void DrawBitmap(const Bitmap& image, const RECT& dest, const RECT& source, const RECT& corner = {},
                  int image_scale = 1);
  // An image reference of a control; a missing or undecodable image draws nothing.
  void DrawImage(ImageCache& images, const RECT& control, const ImageSpec& image);
  void DrawText(FontEngine& fonts, const RECT& rect, const FontSpec& font, std::string_view utf8, std::uint32_t argb,
                const TextFormat& format);

 private:
  struct State {
    RECT clip;  // in bitmap coordinates
    int scale = 1;
  };

  RECT ToDevice(const RECT& r) const;
  void DrawScaled(const Bitmap& image, const RECT& dest, const RECT& source);
  void DrawLine(FontEngine& fonts, const FontSpec& font, std::u32string_view line, int x, int baseline,
                std::uint32_t argb);

  Bitmap& target_;
  State state_;
  std::vector<State> saved_;
};

}  // namespace toolkit
