#pragma once
// A 32-bit ARGB frame. Pixels are 0xAARRGGBB words with PREMULTIPLIED alpha (each colour channel
// already multiplied by alpha), rows top to bottom without padding. Premultiplied pixels blend and
// scale without colour fringes, and on a little-endian machine the words are exactly what an X11
// 32-bit ARGB visual expects. Colours handed to the painter are straight ARGB, as layouts write them.

#include <cstdint>
#include <vector>

namespace toolkit {

class Bitmap {
 public:
  // Larger frames than this are refused (the bitmap stays empty) rather than exhausting memory.
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

  Bitmap() = default;
  // An empty bitmap when a side is not positive or the frame is larger than kMaxPixels.
  Bitmap(int width, int height, std::uint32_t fill = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return pixels_.empty(); }
  std::uint32_t* data() { return pixels_.data(); }
  const std::uint32_t* data() const { return pixels_.data(); }
  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  // Unchecked: callers stay inside 0 <= x < width, 0 <= y < height.
  std::uint32_t At(int x, int y) const { return Row(y)[x]; }
  void Set(int x, int y, std::uint32_t pixel) { Row(y)[x] = pixel; }
  void Fill(std::uint32_t pixel);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

std::uint32_t Premultiply(std::uint32_t argb);
std::uint32_t Unpremultiply(std::uint32_t pixel);
// Source-over of premultiplied pixels.
std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t src);

}  // namespace toolkit
