/*
 * Opens the display connection once, picks the visuals that windows can use, and routes X events
 * to the surfaces registered by window id. The message loop watches the X socket and an eventfd,
 * and both lead to Dispatch. CompositorRunning, WorkArea and Sync may move events from the socket
 * into Xlib's queue, so they end by raising the eventfd when something is queued. One mutex guards
 * the surface map and the atom cache.
 */
#include "toolkit/x11/x11_connection.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "toolkit/loop/message_loop.h"
#include "toolkit/x11/x11_surface.h"
#include "toolkit/x11/xlib_api.h"

namespace toolkit {

namespace {

// The default handler ends the process on any protocol error (an owner window that vanished, for
// example); a failed request only loses its effect here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Pixels are written as 32-bit words, so the visual must keep 8-bit channels at those places.
bool StandardTrueColor(const XVisualInfo& info) {
  return info.c_class == TrueColor && info.red_mask == 0xFF0000 && info.green_mask == 0xFF00 && info.blue_mask == 0xFF;
}

// Depth and storage size differ: a server may keep depth 24 in 24 or 32 bits per pixel. A depth
// that the server does not list counts as unusable.
bool Uses32BitPixels(Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = Xlib().XListPixmapFormats(display, &count);
  bool ok = false;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == depth) ok = formats[i].bits_per_pixel == 32;
  if (formats != nullptr) Xlib().XFree(formats);
  return ok;
}

}  // namespace

X11Connection* X11Connection::Get() {
  // The static runs this once, and a failure is kept too: after a null result, later calls return
  // null without trying again.
  static const std::unique_ptr<X11Connection> connection = []() -> std::unique_ptr<X11Connection> {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0' || !LoadXlib()) return nullptr;
    Xlib().XInitThreads();
    Display* display = Xlib().XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    platform::UniqueFd event_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    const bool have_event_fd = event_fd.valid();
    // From here the object owns the display, so the early return below also closes it through the
    // destructor.
    std::unique_ptr<X11Connection> c(new X11Connection(display, std::move(event_fd)));
    if (!have_event_fd || !c->ChooseVisual()) return nullptr;
    return c;
  }();
  return connection.get();
}

X11Connection::X11Connection(Display* display, platform::UniqueFd event_fd)
    : display_(display), event_fd_(std::move(event_fd)) {
  Xlib().XSetErrorHandler(IgnoreXError);
  root_ = DefaultRootWindow(display_);
  int event_base = 0, error_base = 0;
  has_shape_ = Xlib().XShapeQueryExtension(display_, &event_base, &error_base);
}

X11Connection::~X11Connection() {
  // Only the ARGB colormap was created here; the opaque visual uses the screen's default colormap,
  // which is not ours to free.
  if (argb_.depth != 0) Xlib().XFreeColormap(display_, argb_.colormap);
  Xlib().XCloseDisplay(display_);
}

bool X11Connection::ChooseVisual() {
  const int screen = DefaultScreen(display_);
  XVisualInfo info;
  // Either visual may be missing; one is enough. A server without a usable 32-bit visual leaves
  // argb_.depth at 0, which argb_visual() reports as null.
  if (Xlib().XMatchVisualInfo(display_, screen, 32, TrueColor, &info) && StandardTrueColor(info) &&
      Uses32BitPixels(display_, 32))
    argb_ = {info.visual, 32, Xlib().XCreateColormap(display_, root_, info.visual, AllocNone)};
  XVisualInfo pattern;
  pattern.visualid = Xlib().XVisualIDFromVisual(DefaultVisual(display_, screen));
  int count = 0;
  XVisualInfo* found = Xlib().XGetVisualInfo(display_, VisualIDMask, &pattern, &count);
  if (found != nullptr && count > 0 && StandardTrueColor(found[0]) && found[0].depth == 24 &&
      Uses32BitPixels(display_, 24))
    opaque_ = {DefaultVisual(display_, screen), 24, DefaultColormap(display_, screen)};
  if (found != nullptr) Xlib().XFree(found);
  return argb_.depth != 0 || opaque_.depth != 0;
}

unsigned long X11Connection::atom(const char* name) {
  // The lock is held during the server's reply, so two threads asking for one name send a single
  // request. The mutex is not recursive: callers must not hold it.
  std::lock_guard lock(mutex_);
  auto [it, inserted] = atoms_.try_emplace(name, 0);
  if (inserted) it->second = Xlib().XInternAtom(display_, name, False);
  return it->second;
}

std::string X11Connection::Resources() const {
  const char* resources = Xlib().XResourceManagerString(display_);
  return resources ? resources : "";
}

bool X11Connection::CompositorRunning() {
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_));
  const bool running = Xlib().XGetSelectionOwner(display_, atom(selection.c_str())) != 0;
  SignalIfQueued();
  return running;
}

RECT X11Connection::WorkArea() {
  const int screen = DefaultScreen(display_);
  RECT area{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen)};
  auto read_cardinals = [this](Atom property, long offset, long count, auto&& use) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Format 32 data arrives as an array of long, whatever the size of long. The count is checked
    // first, so `use` never reads past a short or absent property.
    if (Xlib().XGetWindowProperty(display_, root_, property, offset, count, False, XA_CARDINAL, &type, &format, &items,
                                  &after, &data) == Success &&
        format == 32 && items == static_cast<unsigned long>(count))
      use(reinterpret_cast<const long*>(data));
    if (data != nullptr) Xlib().XFree(data);
  };
  long desktop = 0;
  read_cardinals(atom("_NET_CURRENT_DESKTOP"), 0, 1, [&](const long* v) { desktop = v[0]; });
  // Four values per desktop, so desktop 2 starts at offset 8. Values {0, 30, 1920, 1050} become
  // the rectangle {0, 30, 1920, 1080}; without a usable property the whole screen stays.
  read_cardinals(atom("_NET_WORKAREA"), desktop * 4, 4, [&](const long* v) {
    if (v[2] > 0 && v[3] > 0)
      area = RECT{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[0] + v[2]),
                  static_cast<int>(v[1] + v[3])};
  });
  SignalIfQueued();
  return area;
}

void X11Connection::Sync() {
  Xlib().XSync(display_, False);
  SignalIfQueued();
}

void X11Connection::SignalIfQueued() {
  // QueuedAlready only looks at Xlib's own queue, without reading the socket or flushing requests.
  if (Xlib().XEventsQueued(display_, QueuedAlready) > 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(event_fd_.get(), &one, sizeof one);  // a full counter is still signalled
  }
}

void X11Connection::Dispatch() {
  std::uint64_t drained = 0;
  // Drained before the events are read: a signal raised while a handler runs then stays set and
  // wakes the loop again.
  [[maybe_unused]] const ssize_t n = read(event_fd_.get(), &drained, sizeof drained);
  while (Xlib().XPending(display_) > 0) {
    XEvent event;
    Xlib().XNextEvent(display_, &event);
    X11Surface* surface = nullptr;
    {
      // Looked up afresh for each event, because a handler may destroy surfaces; events for an
      // unregistered window are dropped. The lock ends before HandleEvent, which can take it again
      // through atom() or Unregister().
      std::lock_guard lock(mutex_);
      auto it = surfaces_.find(event.xany.window);
      if (it != surfaces_.end()) surface = it->second;
    }
    if (surface != nullptr) surface->HandleEvent(event);
  }
}

void X11Connection::WatchOnMessageLoop() {
  WatchFd(fd(), POLLIN, [this](short) { Dispatch(); });
  WatchFd(event_fd_.get(), POLLIN, [this](short) { Dispatch(); });
}

int X11Connection::fd() const { return ConnectionNumber(display_); }

void X11Connection::Register(unsigned long window, X11Surface* surface) {
  std::lock_guard lock(mutex_);
  surfaces_[window] = surface;
}

void X11Connection::Unregister(unsigned long window) {
  std::lock_guard lock(mutex_);
  surfaces_.erase(window);
}

}  // namespace toolkit
