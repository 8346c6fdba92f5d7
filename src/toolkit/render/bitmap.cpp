/*
 * Holds a pixel buffer and the arithmetic on its 32-bit pixels, with alpha in the top byte, then
 * red, green and blue. BlendOver expects colours already scaled by their alpha, as Premultiply
 * makes them; Unpremultiply undoes that up to rounding.
 */
#include "toolkit/render/bitmap.h"

#include <algorithm>

namespace toolkit {

namespace {

// x * a / 255, rounded, for 8-bit x and a.
std::uint32_t MulDiv255(std::uint32_t x, std::uint32_t a) {
  // For x = 200 and a = 128, t is 25728 and the result (25728 + 100) >> 8 = 100.
  const std::uint32_t t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

Bitmap::Bitmap(int width, int height, std::uint32_t fill) {
  // Widened before multiplying so the product cannot overflow int; a refused size leaves pixels_
  // empty.
  if (width <= 0 || height <= 0 || std::int64_t{width} * height > kMaxPixels) return;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<std::size_t>(width) * height, fill);
}

void Bitmap::Fill(std::uint32_t pixel) { std::fill(pixels_.begin(), pixels_.end(), pixel); }

std::uint32_t Premultiply(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  if (a == 255) return argb;
  const std::uint32_t r = MulDiv255((argb >> 16) & 0xFF, a);
  const std::uint32_t g = MulDiv255((argb >> 8) & 0xFF, a);
  const std::uint32_t b = MulDiv255(argb & 0xFF, a);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

std::uint32_t Unpremultiply(std::uint32_t pixel) {
  const std::uint32_t a = pixel >> 24;
  if (a == 255) return pixel;
  if (a == 0) return 0;
  // The cap matters when a channel exceeds its alpha: 200 at alpha 100 would give 510.
  auto channel = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (channel((pixel >> 16) & 0xFF) << 16) | (channel((pixel >> 8) & 0xFF) << 8) |
         channel(pixel & 0xFF);
}

std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t sa = src >> 24;
  if (sa == 255) return src;
  if (sa == 0) return dst;
  const std::uint32_t keep = 255 - sa;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t s = (src >> shift) & 0xFF;
    const std::uint32_t d = (dst >> shift) & 0xFF;
    // Alpha is blended like the colours.
    out |= std::min<std::uint32_t>(255, s + MulDiv255(d, keep)) << shift;
  }
  return out;
}

}  // namespace toolkit
