#pragma once
// An image string of a layout, parsed into its keys; the painter draws from this.

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/win_types.h"

namespace toolkit {

struct ImageSpec {
  std::string file;  // member name as written ("\" allowed); empty: no image
  RECT dest;         // offsets from the control's corners; all zero: the whole control
  RECT source;       // part of the image; all zero: the whole image
  RECT corner;       // nine-grid borders drawn unscaled
  std::uint32_t mask = 0;
  bool has_mask = false;

  bool empty() const { return file.empty(); }
  bool operator==(const ImageSpec&) const = default;
};

// Either a bare member name or key='value' pairs (file, dest, source, corner, mask); unknown keys
// are ignored, and reading stops at the first pair that is not well formed.
ImageSpec ParseImageString(std::string_view text);

}  // namespace toolkit
