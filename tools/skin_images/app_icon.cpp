/*
 * Paints one picture from distance shapes laid out on a 27-unit square, and writes it as a PNG per
 * icon size. Design coordinates are mapped onto whatever square is asked for, so at side 256 the
 * centre 13.5 lands on 128.
 */
#include "app_icon.h"

#include <cstdio>
#include <filesystem>

namespace {

constexpr Rgba kOrange{0xFF, 0x8A, 0x00, 0xFF};
constexpr Rgba kWhite{0xFF, 0xFF, 0xFF, 0xFF};
constexpr float kDesignSide = 27.0f;
// The sizes of the hicolor theme that menus, docks and software centres use.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

void DrawUpdateMark(Canvas& canvas, float left, float top, float side) {
  const float s = side / kDesignSide;
  auto x = [=](float v) { return left + v * s; };
  auto y = [=](float v) { return top + v * s; };
  // The disc goes first: Fill blends over what is there, so a later disc would hide the white
  // parts.
  canvas.Fill(Circle(x(13.5f), y(13.5f), 12.5f * s), kOrange);
  canvas.Fill(Segment(x(13.5f), y(6.5f), x(13.5f), y(15.5f), 1.5f * s), kWhite);
  canvas.Fill(Triangle(x(8.5f), y(13.0f), x(18.5f), y(13.0f), x(13.5f), y(18.5f)), kWhite);
  canvas.Fill(Segment(x(8.0f), y(20.0f), x(19.0f), y(20.0f), 1.2f * s), kWhite);
}

bool WriteApplicationIcons(const std::string& theme_folder, const std::string& name) {
  for (int size : kIconSizes) {
    // Sides are in units, so the file matches its folder's dimension only while the canvas scale
    // is 1.
    Canvas canvas(size, size);
    DrawUpdateMark(canvas, 0, 0, static_cast<float>(size));
    const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(theme_folder) / dimension / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path path = folder / (name + ".png");
    if (!canvas.WritePng(path.string())) {
      std::fprintf(stderr, "skin_images: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}
