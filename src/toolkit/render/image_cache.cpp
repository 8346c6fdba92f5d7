#include "toolkit/render/image_cache.h"

#include "toolkit/render/png_codec.h"

namespace toolkit {

const Bitmap* ImageCache::Get(const std::string& name, std::optional<std::uint32_t> mask) {
  if (mask) *mask &= 0x00FFFFFF;  // only the colour is compared
  auto [it, inserted] = images_.try_emplace({name, mask});
  if (inserted) {
    std::string bytes;
    if (loader_ && loader_(name, bytes)) it->second = DecodePng(bytes, mask);
  }
  return it->second ? &*it->second : nullptr;
}

}  // namespace toolkit
