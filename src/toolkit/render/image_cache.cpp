/*
 * Keeps decoded pictures under their name and mask colour, asking the loader once per pair and
 * storing a failure as an empty entry. A scaled request tries the marked name first and then the
 * plain one.
 */
#include "toolkit/render/image_cache.h"

#include "toolkit/render/png_codec.h"

namespace toolkit {

std::string ScaledImageName(const std::string& name, int scale) {
  if (scale <= 1) return name;
  // The extension is that of the last path component (both separators occur in layouts).
  const size_t component = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  const size_t at = dot == std::string::npos || (component != std::string::npos && dot < component) ? name.size() : dot;
  return name.substr(0, at) + "@" + std::to_string(scale) + "x" + name.substr(at);
}

ScaledImage ImageCache::GetForScale(const std::string& name, std::optional<std::uint32_t> mask, int scale) {
  if (scale > 1)
    if (const Bitmap* image = Get(ScaledImageName(name, scale), mask)) return {image, scale};
  return {Get(name, mask), 1};
}

const Bitmap* ImageCache::Get(const std::string& name, std::optional<std::uint32_t> mask) {
  if (mask) *mask &= 0x00FFFFFF;  // only the colour is compared
  auto [it, inserted] = images_.try_emplace({name, mask});
  if (inserted) {
    std::string bytes;
    if (loader_ && loader_(name, bytes)) it->second = DecodePng(bytes, mask);
  }
  // Points into a map node, which later insertions do not move.
  return it->second ? &*it->second : nullptr;
}

}  // namespace toolkit
