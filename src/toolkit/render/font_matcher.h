#pragma once
// Finds font files through fontconfig: a face by its family name, a face that covers Chinese for
// names that are not installed, and a face for one character that the others lack.

#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

struct FaceLocation {
  std::string file;
  int index = 0;  // face index inside a collection (.ttc)
  std::string family;
  bool operator==(const FaceLocation&) const = default;
};

// The installed face whose family is `family` (compared without regard to case), if there is one.
std::optional<FaceLocation> FindInstalledFace(std::string_view family);
// The best installed face for Simplified Chinese text.
std::optional<FaceLocation> FindChineseFace();
// An installed face that has a glyph for `c`.
std::optional<FaceLocation> FindFaceForChar(char32_t c);

}  // namespace toolkit
