// The launcher's windows on a desktop of a known colour, on a private X server with neither a window
// manager nor a compositing manager, read from the screen as a user sees them: from the moment a window
// appears, and again once it has been repainted, the desktop shows around it and through every pixel of
// its frame that is not fully opaque (the margin, the rounded corners), and the window shows wherever
// its frame is. The update window with and without release notes and the update question (a release
// that is not forced is asked about first), at scale 1 and 2.

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros that GoogleTest uses as names.
#include "support/desktop_screen.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "launcher_sandbox.h"
#include "support/private_x_server.h"
#include "toolkit/window/test_drivers.h"
#include "ui/ui_fixture.h"

namespace {

using launcher_test::Sandbox;
using launcher_test::WaitFor;
using test_support::Appearance;
using test_support::ScopedEnv;

constexpr std::uint32_t kDesktop = 0x2050A0;
constexpr int kRing = 2;     // pixels around the window, all of which must show the desktop
constexpr int kCorner = 24;  // units: the squares at the window's corners that are read

// A window laid out from a layout of the embedded skin at a given size: never shown, only drawn.
class LayoutWindow : public ui::CWindowBase {
 public:
  explicit LayoutWindow(std::string file) : file_(std::move(file)) {}
  std::string GetSkinFile() override { return file_; }

 private:
  std::string file_;
};

// A layout drawn as the launcher draws it at the shown window's size: the frame, and the centre of
// the window's close button (in pixels), which the pointer hovers to have the window repaint.
struct Drawn {
  toolkit::Bitmap frame;
  POINT close{};
};

Drawn Draw(const char* layout, const char* close_button, const Appearance& shown, int scale) {
  ScopedEnv env("GDK_SCALE", std::to_string(scale));
  auto* window = new LayoutWindow(layout);  // deletes itself when destroyed
  window->Create(0, "");
  window->SetWindowPos(0, 0, 0, shown.width / scale, shown.height / scale, toolkit::SWP_NOMOVE | toolkit::SWP_NOZORDER);
  Drawn drawn{window->RenderFrame(), {}};
  if (const toolkit::CControlUI* close = window->GetPaintManager().FindControl(close_button)) {
    const POINT centre = toolkit::CentreOf(*close);
    drawn.close = {centre.x * scale, centre.y * scale};
  }
  window->DestroyWindow();
  return drawn;
}

// What the screen shows wrongly around the window and in the squares of `side` pixels at its corners:
// the desktop must show outside the window and wherever its frame is not fully opaque, the window
// wherever it is. Empty when all is right.
std::string CornerFaults(const Appearance& shown, const toolkit::Bitmap& frame, int side) {
  if (frame.width() != shown.width || frame.height() != shown.height) return "the window is not of the frame's size";
  int wrong = 0;
  std::ostringstream first;
  for (int y = -kRing; y < shown.height + kRing; ++y)
    for (int x = -kRing; x < shown.width + kRing; ++x) {
      const bool inside = x >= 0 && y >= 0 && x < shown.width && y < shown.height;
      const bool in_corner = (x < side || x >= shown.width - side) && (y < side || y >= shown.height - side);
      if (inside && !in_corner) continue;
      const bool window = inside && (frame.At(x, y) >> 24) == 0xFF;
      const std::uint32_t seen = shown.screen.At(shown.x + x, shown.y + y);
      if (window != (seen == kDesktop)) continue;
      if (wrong++ == 0)
        first << "(" << x << ", " << y << ") shows " << std::hex << seen << std::dec << " where the "
              << (window ? "window" : "desktop") << " belongs";
    }
  if (wrong == 0) return "";
  return std::to_string(wrong) + " pixels wrong, the first " + first.str();
}

// Whether the screen around a point shows something else now than it did in `before`.
bool Changed(test_support::DesktopScreen& desktop, const test_support::ScreenImage& before, POINT at, int side) {
  const test_support::ScreenImage now = desktop.ReadScreen(at.x - side / 2, at.y - side / 2, side, side);
  for (int y = now.top; y < now.top + now.height; ++y)
    for (int x = now.left; x < now.left + now.width; ++x)
      if (before.Contains(x, y) && before.At(x, y) != now.At(x, y)) return true;
  return false;
}

std::string Notes() {
  std::string notes;
  for (int i = 1; i <= 30; ++i) notes += std::to_string(i) + ". 改进了下载和安装的稳定性\\n";
  return notes;
}

TEST(LauncherDesktopTest, TheDesktopShowsAroundTheWindowsFromTheirFirstAppearance) {
  SKIP_UNLESS(test_support::UsePrivateXServer()) << "needs Xvfb";
  test_support::DesktopScreen desktop(kDesktop);
  ASSERT_TRUE(desktop.ok());
  ui::testing::UseEmbeddedSkin(false);
  const std::string notes = Notes();
  struct Case {
    const char* what;
    bool forced;
    std::string notes;
    int scale;
    const char* layout;
    const char* close_button;
  } cases[] = {
      {"the update window", true, "", 1, "WndLauncher.xml", "btnSysClose"},
      {"the update window with notes", true, notes, 1, "WndLauncher.xml", "btnSysClose"},
      {"the update question", false, notes, 1, "MessageBox.xml", "btnClose"},
      {"the update window with notes at scale 2", true, notes, 2, "WndLauncher.xml", "btnSysClose"},
      {"the update question at scale 2", false, "", 2, "MessageBox.xml", "btnClose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desktop.MovePointer(0, 0);  // away from where the window appears
    Sandbox sandbox;
    sandbox.SetEnv("DISPLAY", std::getenv("DISPLAY"));
    sandbox.SetEnv("GDK_SCALE", std::to_string(c.scale));
    // The package trickles in, so that the update window stays up.
    sandbox.StartServer(sandbox.Answer(test_support::NewerVersionCode(), "VantikoInstaller", c.forced, c.notes),
                        {"slow:/packages/VantikoInstaller"});
    auto launcher = sandbox.StartLauncher();
    const std::optional<Appearance> shown = desktop.NextWindow(kRing);
    ASSERT_TRUE(shown) << sandbox.LauncherOutput();
    const Drawn drawn = Draw(c.layout, c.close_button, *shown, c.scale);
    EXPECT_EQ(CornerFaults(*shown, drawn.frame, kCorner * c.scale), "") << "as the window appears";

    // The pointer on the close button: the window draws the button lit.
    const POINT close{shown->x + drawn.close.x, shown->y + drawn.close.y};
    desktop.MovePointer(close.x, close.y);
    ASSERT_TRUE(WaitFor([&] { return Changed(desktop, shown->screen, close, 8 * c.scale); }));
    const std::optional<Appearance> repainted = desktop.Read(shown->window, kRing);
    ASSERT_TRUE(repainted);
    EXPECT_EQ(CornerFaults(*repainted, drawn.frame, kCorner * c.scale), "") << "once repainted";
  }
}

}  // namespace
