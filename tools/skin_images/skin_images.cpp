// Draws the images that the skin's layouts reference, at their sizes and state arrangements:
//   skin_images <skin folder>
// writes WndUpdate/, MsgBox/ and Common/ images and scrollbar.png into the folder (the sub-folders are
// created), each also drawn at twice the size for high-density screens, named with "@2x" before the
// extension.
//   skin_images --icons <hicolor folder> <name>
// writes the application icon, the window icon's picture, at the theme's sizes (app_icon.h).

#include <cstdio>
#include <filesystem>
#include <string>

#include "app_icon.h"
#include "canvas.h"

namespace {

constexpr Rgba kOrange{0xFF, 0x8A, 0x00, 0xFF};
constexpr Rgba kOrangeHot{0xFF, 0xA3, 0x3D, 0xFF};
constexpr Rgba kOrangePressed{0xE0, 0x70, 0x00, 0xFF};
constexpr Rgba kBorder{0x4A, 0x4A, 0x4A, 0xFF};
constexpr Rgba kWhite{0xFF, 0xFF, 0xFF, 0xFF};
constexpr Rgba kHeadBand{0xF2, 0xF2, 0xF2, 0xFF};
constexpr Rgba kTrack{0xE4, 0xE4, 0xE4, 0xFF};
constexpr Rgba kGreyButton{0xE8, 0xE8, 0xE8, 0xFF};
constexpr Rgba kGreyButtonHot{0xF3, 0xF3, 0xF3, 0xFF};
constexpr Rgba kGreyButtonPressed{0xD4, 0xD4, 0xD4, 0xFF};
constexpr Rgba kGreyButtonEdge{0xC4, 0xC4, 0xC4, 0xFF};
constexpr Rgba kDisabled{0xBB, 0xBB, 0xBB, 0xFF};
constexpr Rgba kCloseNormal{0x99, 0x99, 0x99, 0xFF};
constexpr Rgba kCloseHot{0x33, 0x33, 0x33, 0xFF};

// A white panel inside a transparent margin, framed by a dark one-pixel rounded border.
void Panel(Canvas& c, int width, int height, float margin, float radius) {
  c.Fill(RoundedRect(margin, margin, width - margin, height - margin, radius), kBorder);
  c.Fill(RoundedRect(margin + 1, margin + 1, width - margin - 1, height - margin - 1, radius - 1), kWhite);
}

Canvas LauncherBackground() {
  Canvas c(480, 200);
  Panel(c, 480, 200, 6, 8);
  return c;
}

Canvas StatusIcon() {
  Canvas c(32, 27);
  DrawUpdateMark(c, 0, 0, 27);
  return c;
}

Canvas ProgressBar(int width, Rgba colour) {
  Canvas c(width, 10);
  c.Fill(RoundedRect(0, 0, static_cast<float>(width), 10, 5), colour);
  return c;
}

Canvas MessageBoxBackground() {
  Canvas c(370, 230);
  Panel(c, 370, 230, 8, 6);
  // The head band: the top of the panel up to the line under the caption.
  auto head = RoundedRect(9, 9, 361, 120, 5);
  c.Fill([head](float x, float y) { return std::max(head(x, y), y - 62.0f); }, kHeadBand);
  c.Fill(RoundedRect(9, 62, 361, 63, 0), Rgba{0xDD, 0xDD, 0xDD, 0xFF});
  return c;
}

Canvas CloseButton() {
  Canvas c(48, 24);
  const Rgba states[2] = {kCloseNormal, kCloseHot};
  for (int i = 0; i < 2; ++i) {
    float ox = i * 24.0f;
    c.Fill(Segment(ox + 7.5f, 7.5f, ox + 16.5f, 16.5f, 1.0f), states[i]);
    c.Fill(Segment(ox + 16.5f, 7.5f, ox + 7.5f, 16.5f, 1.0f), states[i]);
  }
  return c;
}

// `count` states side by side, each a rounded button of the given fill (with an optional edge).
Canvas StateButtons(int part_width, int height, float radius, const Rgba* fills, int count, const Rgba* edge) {
  Canvas c(part_width * count, height);
  for (int i = 0; i < count; ++i) {
    float left = static_cast<float>(i * part_width), right = left + part_width;
    if (edge) {
      c.Fill(RoundedRect(left, 0, right, static_cast<float>(height), radius), *edge);
      c.Fill(RoundedRect(left + 1, 1, right - 1, height - 1.0f, radius - 1), fills[i]);
    } else {
      c.Fill(RoundedRect(left, 0, right, static_cast<float>(height), radius), fills[i]);
    }
  }
  return c;
}

Canvas WarningIcon() {
  Canvas c(23, 20);
  c.Fill([](float x, float y) { return Triangle(11.5f, 1.5f, 22.0f, 19.0f, 1.0f, 19.0f)(x, y) - 0.8f; },
         Rgba{0xF5, 0xA6, 0x23, 0xFF});
  c.Fill(Segment(11.5f, 7.0f, 11.5f, 12.5f, 1.2f), kWhite);
  c.Fill(Circle(11.5f, 15.8f, 1.3f), kWhite);
  return c;
}

// The thumb of the release notes' scroll bar: three 4 x 50 states side by side (normal, hot,
// pressed), each a thin grey bar with round ends on a transparent ground.
Canvas ScrollThumbs() {
  const Rgba states[3] = {{0xC4, 0xC4, 0xC4, 0xFF}, {0xA6, 0xA6, 0xA6, 0xFF}, {0x80, 0x80, 0x80, 0xFF}};
  Canvas c(12, 50);
  for (int i = 0; i < 3; ++i) {
    const float left = i * 4.0f;
    c.Fill(RoundedRect(left, 0, left + 4, 50, 2), states[i]);
  }
  return c;
}

// The member name of a picture drawn at the canvas scale: "@<N>x" before the extension above 1.
std::string ScaledMember(const std::string& member) {
  if (Canvas::Scale() == 1) return member;
  return member.substr(0, member.rfind('.')) + "@" + std::to_string(Canvas::Scale()) + "x" +
         member.substr(member.rfind('.'));
}

bool Write(const std::filesystem::path& root, const char* member, const Canvas& canvas) {
  std::filesystem::path path = root / ScaledMember(member);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (!canvas.WritePng(path.string())) {
    std::fprintf(stderr, "skin_images: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Every picture of the skin at the current canvas scale.
bool WriteSkinImages(const std::filesystem::path& root) {
  const Rgba orange_states[3] = {kOrange, kOrangeHot, kOrangePressed};
  const Rgba grey_states[3] = {kGreyButton, kGreyButtonHot, kGreyButtonPressed};
  const Rgba pill_states[4] = {kOrange, kOrangeHot, kOrangePressed, kDisabled};
  return Write(root, "WndUpdate/bk.png", LauncherBackground()) && Write(root, "WndUpdate/icon.png", StatusIcon()) &&
         Write(root, "WndUpdate/prg_bk.png", ProgressBar(410, kTrack)) &&
         Write(root, "WndUpdate/prg_fore.png", ProgressBar(335, kOrange)) &&
         Write(root, "MsgBox/bk.png", MessageBoxBackground()) && Write(root, "MsgBox/btn_close.png", CloseButton()) &&
         Write(root, "MsgBox/btn_YES.png", StateButtons(90, 32, 4, orange_states, 3, nullptr)) &&
         Write(root, "MsgBox/btn_NO.png", StateButtons(90, 32, 4, grey_states, 3, &kGreyButtonEdge)) &&
         Write(root, "MsgBox/icon_warning.png", WarningIcon()) &&
         Write(root, "Common/btn_Style_1.png", StateButtons(98, 30, 15, pill_states, 4, nullptr)) &&
         Write(root, "scrollbar.png", ScrollThumbs());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--icons") return WriteApplicationIcons(argv[2], argv[3]) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: skin_images <skin folder> | --icons <hicolor folder> <name>\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  // Each picture at scale 1 and, for high-density screens, at scale 2 beside it.
  for (int scale : {1, 2}) {
    Canvas::SetScale(scale);
    if (!WriteSkinImages(root)) return 1;
  }
  return 0;
}
