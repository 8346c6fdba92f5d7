#pragma once
// The skin package linked into the program: layouts, definition files, language files and images,
// as one ZIP archive read in place.

#include <cstddef>

namespace ui {

struct SkinBytes {
  const void* data;
  std::size_t size;
};

// The embedded archive; valid for the whole life of the process.
SkinBytes EmbeddedSkin();

}  // namespace ui
