// The launcher's window on a real X server of the test's own (Xvfb), read back from the screen and
// driven with xdotool as a user would: clean corners without a compositing manager, long release notes
// read to the end by wheel, keys and thumb, and the window at scale 2 when the desktop asks for it.
//
// The server has no compositing manager and no window manager; its resources say Xft.dpi 192, so
// windows are drawn at scale 2 unless GDK_SCALE says 1.

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None) that its headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/child_process.h"
#include "support/private_x_server.h"
#include "support/require.h"
#include "support/test_support.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/loop/message_loop.h"
#include "toolkit/x11/x11_connection.h"
#include "ui_fixture.h"

namespace ui {
namespace {

using test_support::Capture;
using test_support::ScopedEnv;

constexpr unsigned long kDesktop = 0x00C000;  // the root window's colour: what lies behind windows

class LauncherLikeWindow : public CWindowBase {
 public:
  std::string GetSkinFile() override { return "WndLauncher.xml"; }
};

// Dispatches this thread's messages until `done` holds, at most `seconds`; false on time-out.
bool PumpUntil(const std::function<bool()>& done, int seconds = 20) {
  struct Deadline final : toolkit::IMessageHandler {
    LRESULT HandleMessage(UINT msg, WPARAM, LPARAM) override {
      if (msg == toolkit::WM_TIMER) passed = true;
      return 0;
    }
    bool passed = false;
  } deadline;
  const HWND timer = toolkit::RegisterWindow(&deadline);
  toolkit::SetTimer(timer, 1, static_cast<unsigned>(seconds) * 1000);
  // A zero-delay post makes the loop come back at once when `done` already holds.
  toolkit::PostMessage(timer, toolkit::WM_NULL, 0, 0);
  toolkit::RunNestedLoop([&] { return done() || deadline.passed; });
  toolkit::UnregisterWindow(timer);
  return done();
}

// Fourteen items, a common length of release notes: taller than the box.
std::string LongNotes() {
  std::string notes;
  for (int i = 1; i <= 14; ++i) notes += std::to_string(i) + ". 改进了下载和安装的稳定性，修复了若干问题\n";
  return notes;
}

class WindowX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_support::UsePrivateXServerAndXdotool()) return;
    // Before the toolkit's connection opens: it reads the resources once. Xlib's threads come first,
    // as the toolkit's connection needs them.
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    const Window root = DefaultRootWindow(display);
    const std::string resources = "Xft.dpi:\t192\n";
    XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSetWindowBackground(display, root, kDesktop);
    XClearWindow(display, root);
    XSync(display, False);
    testing::UseEmbeddedSkin(false);
    ready_ = toolkit::X11Connection::Get() != nullptr;
    XCloseDisplay(display);
  }
  void SetUp() override { SKIP_UNLESS(ready_) << "needs Xvfb and xdotool"; }

  Display* display() const { return toolkit::X11Connection::Get()->display(); }

  // A launcher window with the notes, shown and painted at the centre of the screen.
  LauncherLikeWindow* Show(const std::string& notes) {
    auto* window = new LauncherLikeWindow;
    window->CWindowWnd::Create(0, "更新");
    window->GetPaintManager().FindControl("edt_content")->SetText(notes);
    window->CenterWindow();
    window->ShowWindow(true);
    window->SendMessage(toolkit::WM_PAINT);
    XSync(display(), False);
    return window;
  }

  // The window's top-left corner on the screen, in pixels.
  static POINT Origin(LauncherLikeWindow* window) {
    RECT rc;
    window->GetWindowRect(rc);
    return {rc.left * window->GetScale(), rc.top * window->GetScale()};
  }

  // The topmost window on the screen (the server has no window manager: the toolkit's own).
  Window TopWindow() {
    Window root_back = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window top = 0;
    if (XQueryTree(display(), DefaultRootWindow(display()), &root_back, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display(), children[i], &attributes) && attributes.map_state == IsViewable)
          top = children[i];
      }
      if (children != nullptr) XFree(children);
    }
    return top;
  }

  // The colour on the screen at a point (0xRRGGBB).
  unsigned long ScreenAt(int x, int y) {
    XImage* image = XGetImage(display(), DefaultRootWindow(display()), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0UL;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }

  static void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    Capture(args);
  }
  static void ClickAt(POINT screen, const char* button = "1") {
    Xdotool({"mousemove", std::to_string(screen.x), std::to_string(screen.y), "click", button});
  }

  static inline bool ready_ = false;
};

TEST_F(WindowX11Test, CornersShowTheDesktopWithoutACompositingManagerAtEverySize) {
  ScopedEnv scale("GDK_SCALE", "1");
  LauncherLikeWindow* window = Show("");
  const POINT o = Origin(window);
  // Shown, then shrunk and grown again as the launcher does when release notes come and go: each time
  // the transparent margin and the corners show the desktop, the panel its own pixels, and the screen
  // below a window that shrank the desktop again.
  for (int height : {340, 180, 340}) {
    window->SetWindowPos(0, 0, 0, 680, height, toolkit::SWP_NOMOVE | toolkit::SWP_NOZORDER);
    window->SendMessage(toolkit::WM_PAINT);
    XSync(display(), False);
    const toolkit::Bitmap frame = window->RenderFrame();
    ASSERT_EQ(frame.height(), height);
    for (int y : {0, 2, 5, 10, 12, height / 2, height - 12, height - 6, height - 1, height + 5, 339}) {
      int desktop = 0, wrong = 0;
      for (int x = 0; x < frame.width(); ++x) {
        const std::uint32_t pixel = y < height ? frame.At(x, y) : 0;
        const unsigned long expected = (pixel >> 24) == 0xFF ? (pixel & 0xFFFFFF) : kDesktop;
        desktop += expected == kDesktop;
        wrong += ScreenAt(o.x + x, o.y + y) != expected;
      }
      EXPECT_GT(desktop, 0) << "height " << height << ", row " << y;
      EXPECT_EQ(wrong, 0) << "height " << height << ", row " << y;
    }
  }
  window->DestroyWindow();
}

TEST_F(WindowX11Test, WithACompositingManagerTheWindowIsNotCut) {
  ScopedEnv scale("GDK_SCALE", "1");
  // A stand-in compositing manager: the owner of the screen's selection.
  const Window owner = XCreateSimpleWindow(display(), DefaultRootWindow(display()), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display(), XInternAtom(display(), "_NET_WM_CM_S0", False), owner, CurrentTime);
  LauncherLikeWindow* window = Show("");
  int shaped = 0, clip_shaped = 0, x, y, cx, cy;
  unsigned w, h, cw, ch;
  ASSERT_TRUE(XShapeQueryExtents(display(), TopWindow(), &shaped, &x, &y, &w, &h, &clip_shaped, &cx, &cy, &cw, &ch));
  EXPECT_FALSE(shaped) << "the 32-bit visual's alpha shows the desktop";
  window->DestroyWindow();
  XDestroyWindow(display(), owner);

  window = Show("");
  ASSERT_TRUE(XShapeQueryExtents(display(), TopWindow(), &shaped, &x, &y, &w, &h, &clip_shaped, &cx, &cy, &cw, &ch));
  EXPECT_TRUE(shaped) << "the manager is gone";
  window->DestroyWindow();
}

TEST_F(WindowX11Test, LongNotesAreReadToTheEndByWheelKeysAndThumb) {
  ScopedEnv scale("GDK_SCALE", "1");
  LauncherLikeWindow* window = Show(LongNotes());
  auto* edit = dynamic_cast<toolkit::CRichEditUI*>(window->GetPaintManager().FindControl("edt_content"));
  toolkit::CScrollBarUI* bar = edit->GetVerticalScrollBar();
  ASSERT_TRUE(bar->IsVisible());
  const int end = bar->GetScrollRange();
  ASSERT_GT(end, 0);
  const POINT o = Origin(window);
  const RECT text = edit->GetTextRect();
  const POINT in_text{o.x + text.left + 40, o.y + text.top + 30};

  ClickAt(in_text, "5");  // the wheel, towards the user
  EXPECT_TRUE(PumpUntil([&] { return edit->GetScrollPos() > 0; }));
  ClickAt(in_text);  // the focus, for the keys
  Xdotool({"key", "End"});
  EXPECT_TRUE(PumpUntil([&] { return edit->GetScrollPos() == end; }));
  // On the screen: the thumb at the bottom of the bar.
  const RECT track = bar->GetPos();
  const int bar_x = o.x + track.left + 1;
  const unsigned long thumb_colour = 0xC4C4C4;
  EXPECT_TRUE(PumpUntil([&] { return ScreenAt(bar_x, o.y + track.bottom - 4) == thumb_colour; }));
  Xdotool({"key", "Home"});
  EXPECT_TRUE(PumpUntil([&] { return edit->GetScrollPos() == 0; }));

  // The thumb dragged to the bottom of the bar.
  const RECT thumb = bar->GetThumbRect();
  Xdotool({"mousemove", std::to_string(bar_x), std::to_string(o.y + thumb.top + 3), "mousedown", "1"});
  Xdotool({"mousemove", std::to_string(bar_x), std::to_string(o.y + track.bottom + 40), "mouseup", "1"});
  EXPECT_TRUE(PumpUntil([&] { return edit->GetScrollPos() == end && !(bar->GetState() & toolkit::UISTATE_PUSHED); }));
  window->DestroyWindow();
}

TEST_F(WindowX11Test, AtScaleTwoTheWindowIsTwiceAsLargeAndTakesClicksWhereItIsDrawn) {
  ScopedEnv no_gdk_scale("GDK_SCALE", nullptr);  // the server's Xft.dpi of 192 decides
  LauncherLikeWindow* window = Show("");
  ASSERT_EQ(window->GetScale(), 2);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display(), TopWindow(), &attributes));
  EXPECT_EQ(attributes.width, 1360);
  EXPECT_EQ(attributes.height, 680);
  const POINT o = Origin(window);
  EXPECT_EQ(ScreenAt(o.x + 2, o.y + 2), kDesktop) << "cut at scale 2 too";
  EXPECT_EQ(ScreenAt(o.x + 680, o.y + 340), 0xFFFFFFu);

  // A click on the close button where it is drawn (its centre in pixels) closes the window.
  const RECT close = window->GetPaintManager().FindControl("btnSysClose")->GetPos();
  const HWND hwnd = window->GetHWND();
  ClickAt({o.x + close.left + close.right, o.y + close.top + close.bottom});
  EXPECT_TRUE(PumpUntil([&] { return !toolkit::IsWindow(hwnd); }));
  if (toolkit::IsWindow(hwnd)) window->DestroyWindow();
}

}  // namespace
}  // namespace ui
