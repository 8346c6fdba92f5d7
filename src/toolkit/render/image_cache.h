#pragma once
// Decoded images by member name. Bytes come from a loader (the skin package); an image that is
// missing or cannot be decoded is remembered as missing and simply not drawn. Used on one thread.
//
// A package may carry pictures drawn for a larger scale beside the plain ones, named with "@<N>x"
// before the extension ("WndUpdate/bk@2x.png" beside "WndUpdate/bk.png"); GetForScale prefers them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/render/bitmap.h"

namespace toolkit {

using ImageLoader = std::function<bool(const std::string& name, std::string& bytes)>;

// The member name of the picture drawn for `scale` (the name itself for 1 or less).
std::string ScaledImageName(const std::string& name, int scale);

// An image and the scale it was drawn for: its pixels per pixel of the layout.
struct ScaledImage {
  const Bitmap* image = nullptr;
  int scale = 1;
};

class ImageCache {
 public:
  explicit ImageCache(ImageLoader loader) : loader_(std::move(loader)) {}

  // The image with the mask colour made transparent (when given), or null. The pointer stays valid
  // until the cache's end.
  const Bitmap* Get(const std::string& name, std::optional<std::uint32_t> mask = std::nullopt);
  // The picture drawn for `scale` when the package has one, else the plain image (to be scaled).
  ScaledImage GetForScale(const std::string& name, std::optional<std::uint32_t> mask, int scale);

 private:
  ImageLoader loader_;
  std::map<std::pair<std::string, std::optional<std::uint32_t>>, std::optional<Bitmap>> images_;
};

}  // namespace toolkit
