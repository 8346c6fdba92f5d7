#pragma once
// An image reference of a layout (an image string parsed by ParseImageString in
// layout/value_parse.h); the painter draws from this.

#include <cstdint>
#include <string>

#include "toolkit/loop/win_types.h"

namespace toolkit {

struct ImageSpec {
  std::string file;        // member name as written ("\" allowed); empty: no image
  RECT dest{};             // offsets from the control's top-left corner; all zero: the whole control
  RECT source{};           // part of the image; all zero: the whole image
  RECT corner{};           // nine-grid border widths (left, top, right, bottom), drawn unscaled
  std::uint32_t mask = 0;  // colour drawn transparent when has_mask
  bool has_mask = false;

  bool empty() const { return file.empty(); }
  bool operator==(const ImageSpec&) const = default;
};

}  // namespace toolkit
