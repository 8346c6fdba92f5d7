#pragma once
// PNG files to bitmaps and back (stb_image, stb_image_write).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/render/bitmap.h"

namespace toolkit {

// Decodes a PNG (any colour type; alpha kept). With a mask colour, pixels whose RGB equals the
// mask's RGB become fully transparent. Nothing when the bytes are not a PNG, are damaged, or
// describe an image larger than Bitmap::kMaxPixels.
std::optional<Bitmap> DecodePng(std::string_view bytes, std::optional<std::uint32_t> mask = std::nullopt);

// The bitmap as the bytes of an RGBA PNG; empty for an empty bitmap.
std::string EncodePng(const Bitmap& bitmap);

// Writes the bitmap as an RGBA PNG. The file is written beside its final name and renamed into
// place, so a failed write never leaves a damaged file behind. False on any failure.
bool WritePng(const Bitmap& bitmap, const std::string& path);

}  // namespace toolkit
