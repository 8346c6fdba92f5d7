/*
 * Turns PNG bytes held in memory into bitmaps and back, with the stb libraries compiled into this
 * translation unit. Both directions pass through a buffer of R, G, B, A bytes with straight alpha,
 * whereas a bitmap's pixels are packed as 0xAARRGGBB with premultiplied alpha. WritePng builds on
 * EncodePng and hands the finished bytes to the atomic file writer.
 */
#include "toolkit/render/png_codec.h"

#include <memory>
#include <vector>

#include "platform/atomic_write.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
// The skin holds only PNG files; other decoders stay out.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace toolkit {

namespace {

struct StbiDeleter {
  void operator()(unsigned char* p) const { stbi_image_free(p); }
};

}  // namespace

std::optional<Bitmap> DecodePng(std::string_view bytes, std::optional<std::uint32_t> mask) {
  // stb takes the length as an int, so a longer input is refused before the cast below could
  // change its value.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  // Check the announced size first: a tiny file may claim a huge image.
  if (!stbi_info_from_memory(data, length, &w, &h, &channels) || w <= 0 || h <= 0 ||
      std::int64_t{w} * h > Bitmap::kMaxPixels)
    return std::nullopt;
  // Asking for 4 channels makes stb expand grey, palette and RGB images to RGBA, so the loop below
  // can step 4 bytes per pixel whatever the file holds.
  std::unique_ptr<unsigned char, StbiDeleter> rgba(stbi_load_from_memory(data, length, &w, &h, &channels, 4));
  if (!rgba) return std::nullopt;
  Bitmap bitmap(w, h);
  if (bitmap.empty()) return std::nullopt;
  // The mask's alpha byte is dropped, so 0xFFFF00FF and 0x00FF00FF select the same pixels.
  const std::uint32_t mask_rgb = mask ? (*mask & 0x00FFFFFF) : 0;
  const unsigned char* p = rgba.get();
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = bitmap.Row(y);
    for (int x = 0; x < w; ++x, p += 4) {
      const std::uint32_t rgb = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      // The mask is compared with the straight colour, before premultiplying; afterwards a
      // half-transparent pixel of the mask colour would no longer match it.
      row[x] = (mask && rgb == mask_rgb) ? 0 : Premultiply((std::uint32_t{p[3]} << 24) | rgb);
    }
  }
  return bitmap;
}

std::string EncodePng(const Bitmap& bitmap) {
  if (bitmap.empty()) return {};
  std::vector<unsigned char> rgba(static_cast<size_t>(bitmap.width()) * bitmap.height() * 4);
  unsigned char* p = rgba.data();
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x, p += 4) {
      const std::uint32_t px = Unpremultiply(bitmap.At(x, y));
      p[0] = static_cast<unsigned char>(px >> 16);
      p[1] = static_cast<unsigned char>(px >> 8);
      p[2] = static_cast<unsigned char>(px);
      p[3] = static_cast<unsigned char>(px >> 24);
    }
  }
  std::string encoded;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  // The last argument is the row stride in bytes; the buffer has no padding between rows.
  if (!stbi_write_png_to_func(append, &encoded, bitmap.width(), bitmap.height(), 4, rgba.data(), bitmap.width() * 4))
    return {};
  return encoded;
}

bool WritePng(const Bitmap& bitmap, const std::string& path) {
  const std::string encoded = EncodePng(bitmap);
  return !encoded.empty() && platform::WriteFileAtomically(path, encoded, 0644, platform::ExistingFile::kReplace);
}

}  // namespace toolkit
