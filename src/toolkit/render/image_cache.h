#pragma once
// Decoded images by member name. Bytes come from a loader (the skin package); an image that is
// missing or cannot be decoded is remembered as missing and simply not drawn. Used on one thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "toolkit/render/bitmap.h"

namespace toolkit {

using ImageLoader = std::function<bool(const std::string& name, std::string& bytes)>;

class ImageCache {
 public:
  explicit ImageCache(ImageLoader loader) : loader_(std::move(loader)) {}

  // The image with the mask colour made transparent (when given), or null. The pointer stays valid
  // until Clear() or the cache's end.
  const Bitmap* Get(const std::string& name, std::optional<std::uint32_t> mask = std::nullopt);
  void Clear() { images_.clear(); }

 private:
  ImageLoader loader_;
  std::map<std::pair<std::string, std::optional<std::uint32_t>>, std::optional<Bitmap>> images_;
};

}  // namespace toolkit
