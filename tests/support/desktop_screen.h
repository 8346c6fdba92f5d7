#pragma once
// The screen of the test's private X server as a user looks at it: a desktop of a known colour (no
// window manager, no compositing manager), the windows that other processes show on it, and the colours
// it shows at each point. Include it after GoogleTest: Xlib defines macros (None, Bool) that GoogleTest
// uses as names.
//
//   SKIP_UNLESS(test_support::UsePrivateXServer()) << "needs Xvfb";
//   test_support::DesktopScreen desktop(0x2050A0);
//   ... start a program that shows a window ...
//   std::optional<test_support::Appearance> shown = desktop.NextWindow();

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/test_support.h"

namespace test_support {

// A part of the screen, as 0xRRGGBB colours.
struct ScreenImage {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  bool Contains(int x, int y) const { return x >= left && y >= top && x < left + width && y < top + height; }
  // The colour at a point of the screen inside the image.
  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y - top) * static_cast<size_t>(width) + static_cast<size_t>(x - left)];
  }
};

// A window of the screen: its place, and the screen around it (`ring` pixels on each side) as read.
struct Appearance {
  Window window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  ScreenImage screen;
};

class DesktopScreen {
 public:
  // Paints the desktop (the root window) in `colour` (0xRRGGBB) and watches for windows being shown.
  explicit DesktopScreen(std::uint32_t colour) : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    root_ = DefaultRootWindow(display_);
    XSetWindowBackground(display_, root_, colour);
    XClearWindow(display_, root_);
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~DesktopScreen() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  DesktopScreen(const DesktopScreen&) = delete;
  DesktopScreen& operator=(const DesktopScreen&) = delete;

  bool ok() const { return display_ != nullptr; }

  // The next window shown on the desktop, with the screen around it as it was the moment it appeared:
  // read under a server grab as soon as the server reports the map, so that whatever its program sends
  // after the map waits. Nothing after `timeout`.
  std::optional<Appearance> NextWindow(int ring, std::chrono::milliseconds timeout = kHangGuard) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != MapNotify || event.xmap.event != root_) continue;
        XGrabServer(display_);
        std::optional<Appearance> shown = Read(event.xmap.window, ring);
        XUngrabServer(display_);
        XFlush(display_);
        if (shown) return shown;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left.count()));
    }
  }

  // The window and the screen around it now; nothing when the window is gone.
  std::optional<Appearance> Read(Window window, int ring) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    Appearance shown{window, attributes.x, attributes.y, attributes.width, attributes.height, {}};
    shown.screen = ReadScreen(shown.x - ring, shown.y - ring, shown.width + 2 * ring, shown.height + 2 * ring);
    return shown;
  }

  // A part of the screen; empty when it reaches beyond the screen.
  ScreenImage ReadScreen(int left, int top, int width, int height) {
    ScreenImage out{left, top, 0, 0, {}};
    XImage* image = XGetImage(display_, root_, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    out.width = width;
    out.height = height;
    out.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        out.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }

  // Moves the pointer to a point of the screen, as a user's mouse would.
  void MovePointer(int x, int y) {
    XWarpPointer(display_, 0, root_, 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window root_ = 0;
};

}  // namespace test_support
