/*
 * Creates and drives one on-screen window. Create picks the visual and sets the window manager's
 * properties while the window is still unmapped. Present then draws directly into a visible
 * window, or keeps the frame in a pixmap that Show uses as the background for mapping. HandleEvent
 * turns X events into SurfaceEvent values for the sink. The composited_ and shaped_ flags are
 * fixed at creation and decide whether transparency is blended, cut out of the outline or ignored.
 */
#include "toolkit/x11/x11_surface.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "toolkit/render/image_geometry.h"
#include "toolkit/render/utf8_text.h"
#include "toolkit/x11/alpha_shape.h"
#include "toolkit/x11/xlib_api.h"

namespace toolkit {

namespace {

constexpr long kEventMask = ExposureMask | StructureNotifyMask | PointerMotionMask | LeaveWindowMask | ButtonPressMask |
                            ButtonReleaseMask | KeyPressMask | FocusChangeMask;
// SetIcon ignores an icon with a longer side, which bounds the size of the property request.
constexpr int kMaxIconSide = 512;

void SetUtf8Property(Display* display, Window window, Atom property, Atom type, const std::string& text) {
  Xlib().XChangeProperty(display, window, property, type, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace

std::unique_ptr<X11Surface> X11Surface::Create(const SurfaceOptions& options, ISurfaceEventSink* sink) {
  X11Connection* connection = X11Connection::Get();
  if (connection == nullptr || options.size.cx <= 0 || options.size.cy <= 0) return nullptr;
  Display* display = connection->display();
  // The alpha of a layered window shows what lies behind it only through a compositing manager;
  // without one the window is opaque and cut to its opaque pixels.
  const X11Visual* argb = connection->argb_visual();
  // Decided once: the visual of an X window cannot change later, so a compositing manager that
  // starts or stops afterwards does not alter this surface.
  const bool composited = options.layered && argb != nullptr && connection->CompositorRunning();
  const X11Visual& visual = composited ? *argb : connection->opaque_visual();
  XSetWindowAttributes attributes{};
  // Colormap and border pixel are both needed when the depth differs from the root's: the
  // inherited defaults would make the server refuse the window with BadMatch.
  attributes.colormap = visual.colormap;
  attributes.border_pixel = 0;
  attributes.event_mask = kEventMask;
  unsigned long mask = CWColormap | CWBorderPixel | CWEventMask;
  if (composited) {
    attributes.background_pixel = 0;  // transparent
    mask |= CWBackPixel;
  }  // else no background: the server never paints the window black before its frame is drawn
  const Window window = Xlib().XCreateWindow(display, connection->root(), 0, 0, static_cast<unsigned>(options.size.cx),
                                             static_cast<unsigned>(options.size.cy), 0, visual.depth, InputOutput,
                                             static_cast<Visual*>(visual.visual), mask, &attributes);
  if (window == 0) return nullptr;
  // The surface owns the window from here on, and its constructor registers it for events.
  std::unique_ptr<X11Surface> surface(
      new X11Surface(connection, window, sink, options.size, options.owner, visual, composited));

  // XClassHint takes non-const char pointers, so the names are copied into strings that live until
  // the call is done.
  std::string instance = options.instance_name, klass = options.class_name;
  XClassHint class_hint{instance.data(), klass.data()};
  Xlib().XSetClassHint(display, window, &class_hint);
  XWMHints wm_hints{};
  wm_hints.flags = InputHint | StateHint;
  wm_hints.input = True;
  wm_hints.initial_state = NormalState;
  Xlib().XSetWMHints(display, window, &wm_hints);
  Atom protocols[] = {connection->atom("WM_DELETE_WINDOW")};
  Xlib().XSetWMProtocols(display, window, protocols, 1);
  // No title bar or border from the window manager: the skin draws the whole window.
  const long motif_hints[5] = {2 /* decorations field valid */, 0, 0 /* no decorations */, 0, 0};
  const Atom motif = connection->atom("_MOTIF_WM_HINTS");
  Xlib().XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(motif_hints), 5);
  // A long, not an int: Xlib reads format 32 properties as an array of long.
  const long pid = getpid();
  Xlib().XChangeProperty(display, window, connection->atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(&pid), 1);
  if (options.owner != nullptr) Xlib().XSetTransientForHint(display, window, options.owner->window());
  // Cutting the outline is the substitute for blending, so a layered window gets one or the other.
  // Without the Shape extension it stays a plain rectangle.
  surface->shaped_ = options.layered && !composited && connection->has_shape();
  surface->SetTitle(options.title);
  surface->SetSizeHints();
  // Needs the owner's window id, which the constructor stored, and the final size.
  surface->Center();
  return surface;
}

X11Surface::X11Surface(X11Connection* connection, unsigned long window, ISurfaceEventSink* sink, SIZE size,
                       const X11Surface* owner, const X11Visual& visual, bool composited)
    : connection_(connection),
      display_(connection->display()),
      window_(window),
      sink_(sink),
      size_(size),
      visual_(visual),
      composited_(composited) {
  // Kept as an id rather than a pointer, so this surface never reaches into an owner object that
  // may be gone.
  if (owner != nullptr) owner_window_ = owner->window();
  gc_ = Xlib().XCreateGC(display_, window_, 0, nullptr);
  connection_->Register(window_, this);
}

X11Surface::~X11Surface() {
  // First, so that events still queued for this window no longer find the object in Dispatch.
  connection_->Unregister(window_);
  DropFirstFrame();
  if (gc_ != nullptr) Xlib().XFreeGC(display_, gc_);
  Xlib().XDestroyWindow(display_, window_);
  Xlib().XFlush(display_);
}

void X11Surface::SetTitle(std::string_view utf8) {
  const std::string title = EncodeUtf8(DecodeUtf8(utf8));
  const Atom utf8_string = connection_->atom("UTF8_STRING");
  const bool ascii = std::all_of(title.begin(), title.end(), [](char c) { return (c & 0x80) == 0; });
  // STRING is a Latin-1 type, so WM_NAME uses it only for pure ASCII and is otherwise marked as
  // UTF8_STRING. _NET_WM_NAME is UTF-8 by definition.
  SetUtf8Property(display_, window_, XA_WM_NAME, ascii ? XA_STRING : utf8_string, title);
  SetUtf8Property(display_, window_, connection_->atom("_NET_WM_NAME"), utf8_string, title);
  Xlib().XFlush(display_);
}

void X11Surface::SetSizeHints() {
  // A fixed size: the window manager should neither resize it nor place it elsewhere.
  XSizeHints hints{};
  hints.flags = PPosition | USPosition | PSize | PMinSize | PMaxSize;
  // Equal minimum and maximum are how a fixed size is expressed, so these hints must follow each
  // change of size_.
  hints.width = hints.min_width = hints.max_width = size_.cx;
  hints.height = hints.min_height = hints.max_height = size_.cy;
  Xlib().XSetWMNormalHints(display_, window_, &hints);
}

void X11Surface::Resize(SIZE size) {
  // X does not allow a window with a zero side.
  if (size.cx <= 0 || size.cy <= 0) return;
  size_ = size;
  // The hints go before the request: a window manager that still held the old minimum and maximum
  // could refuse the new size.
  SetSizeHints();
  Xlib().XResizeWindow(display_, window_, static_cast<unsigned>(size.cx), static_cast<unsigned>(size.cy));
  Xlib().XFlush(display_);
}

void X11Surface::Move(POINT top_left) {
  Xlib().XMoveWindow(display_, window_, top_left.x, top_left.y);
  Xlib().XFlush(display_);
}

POINT X11Surface::Position() const {
  int x = 0, y = 0;
  Window child = 0;
  // Asks the server where the window's own origin lies on the root. This also holds when a window
  // manager has put the window inside a frame, where its x and y are relative to that frame.
  Xlib().XTranslateCoordinates(display_, window_, connection_->root(), 0, 0, &x, &y, &child);
  return POINT{x, y};
}

void X11Surface::Center() {
  const RECT work = connection_->WorkArea();
  RECT around = work;
  XWindowAttributes owner{};
  // An owner that has vanished makes this call return 0, and the window is then centred on the
  // work area.
  if (owner_window_ != 0 && Xlib().XGetWindowAttributes(display_, owner_window_, &owner)) {
    int x = 0, y = 0;
    Window child = 0;
    Xlib().XTranslateCoordinates(display_, owner_window_, connection_->root(), 0, 0, &x, &y, &child);
    around = RECT{x, y, x + owner.width, y + owner.height};
  }
  Move(CenteredPosition(size_, around, work));
}

void X11Surface::SetWindowState(const char* state, bool on) {
  const Atom net_state = connection_->atom("_NET_WM_STATE");
  const Atom value = connection_->atom(state);
  // Before mapping, the window manager has no say yet and reads the property when the window is
  // mapped, so writing it directly is enough. This branch replaces the whole state list with the
  // one value.
  if (visible_) {
    // A mapped window's state belongs to the window manager: ask it.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = net_state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    event.xclient.data.l[1] = static_cast<long>(value);
    // Names the sender as an application. data.l[2], a possible second state, stays 0 from the
    // initialiser.
    event.xclient.data.l[3] = 1;  // a normal application
    Xlib().XSendEvent(display_, connection_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else if (on) {
    Xlib().XChangeProperty(display_, window_, net_state, XA_ATOM, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(&value), 1);
  } else {
    Xlib().XDeleteProperty(display_, window_, net_state);
  }
  Xlib().XFlush(display_);
}

void X11Surface::SetTopmost(bool topmost) {
  // Remembered because a window manager removes _NET_WM_STATE when a window is withdrawn; Show
  // sets it again from this flag.
  topmost_ = topmost;
  SetWindowState("_NET_WM_STATE_ABOVE", topmost);
}

void X11Surface::Show() {
  if (visible_) return;
  // Must run while visible_ is still false, so that the property is written before the map
  // request.
  if (topmost_) SetWindowState("_NET_WM_STATE_ABOVE", true);
  // The server paints a window's background as it maps it: with the first frame as the background, the
  // window appears drawn, in the same request.
  const bool drawn = first_frame_ != 0 && first_frame_size_ == size_;
  if (drawn) Xlib().XSetWindowBackgroundPixmap(display_, window_, first_frame_);
  Xlib().XMapRaised(display_, window_);
  // The background is only for the moment of mapping. If it stayed, the server would repaint later
  // exposed areas with this old frame before the current pixels arrive.
  if (drawn) {
    if (composited_)
      Xlib().XSetWindowBackground(display_, window_, 0);
    else
      Xlib().XSetWindowBackgroundPixmap(display_, window_, None);
  }
  // The pixmap may be freed at once: the server keeps its contents as long as a window background
  // refers to it.
  DropFirstFrame();
  visible_ = true;
  Xlib().XFlush(display_);
}

void X11Surface::DropFirstFrame() {
  if (first_frame_ != 0) Xlib().XFreePixmap(display_, first_frame_);
  // Zero marks that no frame is waiting, so repeated calls are harmless and the next hidden
  // Present makes a new pixmap.
  first_frame_ = 0;
}

void X11Surface::Hide() {
  if (!visible_) return;
  // Withdrawing also sends the root window a synthetic UnmapNotify, so the window manager stops
  // managing the window; a plain unmap could leave it treated as iconified.
  Xlib().XWithdrawWindow(display_, window_, DefaultScreen(display_));
  visible_ = false;
  Xlib().XFlush(display_);
}

void X11Surface::SetIcon(const Bitmap& icon) {
  if (icon.empty() || icon.width() > kMaxIconSide || icon.height() > kMaxIconSide) return;
  // _NET_WM_ICON: width, height, then straight ARGB pixels, each in a long as format 32 requires.
  std::vector<long> data;
  // Two longs for the sides plus one per pixel: a 16 by 16 icon takes 258.
  data.reserve(2 + static_cast<size_t>(icon.width()) * icon.height());
  data.push_back(icon.width());
  data.push_back(icon.height());
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) data.push_back(static_cast<long>(Unpremultiply(icon.At(x, y))));
  Xlib().XChangeProperty(display_, window_, connection_->atom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  Xlib().XFlush(display_);
}

void X11Surface::Bell() {
  Xlib().XBell(display_, 0);
  Xlib().XFlush(display_);
}

void X11Surface::Present(const Bitmap& frame) { Present(frame, RECT{0, 0, frame.width(), frame.height()}); }

void X11Surface::Present(const Bitmap& frame, const RECT& dirty) {
  // Clipped to both frame and window, which can differ around a resize. With a frame 120 wide, a
  // window 100 wide and a dirty range of 90 to 120, only 90 to 100 is drawn.
  const RECT area =
      Intersect(dirty, Intersect(RECT{0, 0, frame.width(), frame.height()}, RECT{0, 0, size_.cx, size_.cy}));
  if (IsEmptyRect(area)) return;
  // The outline first: a window that grows shows its new part only with the pixels that follow.
  if (shaped_) UpdateShape(frame);
  if (visible_) {
    Draw(window_, frame, area);
  } else {
    // What an unmapped window is drawn is lost; the frame waits for the map instead (Show).
    if (first_frame_ == 0 || first_frame_size_ != SIZE{frame.width(), frame.height()}) {
      // The old pixmap has the wrong size or does not exist. It is made with the window's depth,
      // as a background pixmap must be.
      DropFirstFrame();
      first_frame_ = Xlib().XCreatePixmap(display_, window_, static_cast<unsigned>(frame.width()),
                                          static_cast<unsigned>(frame.height()), static_cast<unsigned>(visual_.depth));
      first_frame_size_ = {frame.width(), frame.height()};
    }
    // The whole frame, not just the dirty area: a new pixmap starts with undefined contents, and
    // Show puts all of it on screen.
    Draw(first_frame_, frame, RECT{0, 0, frame.width(), frame.height()});
  }
  Xlib().XFlush(display_);
}

void X11Surface::Draw(unsigned long drawable, const Bitmap& frame, const RECT& area) {
  // The image only borrows the frame's pixels; Xlib converts byte order itself when needed.
  XImage* image = Xlib().XCreateImage(
      display_, static_cast<Visual*>(visual_.visual), static_cast<unsigned>(visual_.depth), ZPixmap, 0,
      reinterpret_cast<char*>(const_cast<std::uint32_t*>(frame.data())), static_cast<unsigned>(frame.width()),
      static_cast<unsigned>(frame.height()), 32, frame.width() * 4);
  if (image == nullptr) return;
  // Source and target offsets are the same, since frame and window share one origin.
  Xlib().XPutImage(display_, drawable, gc_, image, area.left, area.top, area.left, area.top,
                   static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()));
  image->data = nullptr;  // not ours to free
  XDestroyImage(image);
}

void X11Surface::UpdateShape(const Bitmap& frame) {
  std::vector<RECT> shape = OpaqueRectangles(frame);
  // Most frames change colours but not the outline, so comparing with the last one sent saves a
  // server request.
  if (shape == shape_) return;
  std::vector<XRectangle> rects;
  rects.reserve(shape.size());
  // X rectangles hold 16-bit values; a frame is never that large (Bitmap::kMaxPixels).
  for (const RECT& r : shape)
    rects.push_back({static_cast<short>(r.left), static_cast<short>(r.top), static_cast<unsigned short>(r.Width()),
                     static_cast<unsigned short>(r.Height())});
  // ShapeSet replaces the earlier outline. YXBanded promises the server the order that
  // OpaqueRectangles produces; rectangles in another order could give an error or a wrong shape.
  Xlib().XShapeCombineRectangles(display_, window_, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                                 ShapeSet, YXBanded);
  shape_ = std::move(shape);
}

void X11Surface::HandleEvent(const XEvent& event) {
  // A case that breaks sends `out` to the sink; a case that returns drops the event. Fields that
  // the type does not use keep their defaults.
  SurfaceEvent out;
  switch (event.type) {
    case MotionNotify:
      out.type = SurfaceEvent::Type::kMouseMove;
      out.pos = {event.xmotion.x, event.xmotion.y};
      out.screen_pos = {event.xmotion.x_root, event.xmotion.y_root};
      break;
    case LeaveNotify:
      // Grabs and their release also cause leave events, although the pointer has not moved out;
      // only normal ones count.
      if (event.xcrossing.mode != NotifyNormal) return;
      out.type = SurfaceEvent::Type::kMouseLeave;
      break;
    case ButtonPress:
    case ButtonRelease:
      // The wheel comes as presses of buttons 4 (away from the user) and 5.
      if (event.type == ButtonPress && (event.xbutton.button == Button4 || event.xbutton.button == Button5)) {
        out.type = SurfaceEvent::Type::kWheel;
        out.wheel = event.xbutton.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
        out.pos = {event.xbutton.x, event.xbutton.y};
        out.screen_pos = {event.xbutton.x_root, event.xbutton.y_root};
        break;
      }
      // Other buttons end here, and so do the releases of buttons 4 and 5, so one wheel notch is
      // reported once.
      if (event.xbutton.button != Button1) return;
      out.type = event.type == ButtonPress ? SurfaceEvent::Type::kLeftDown : SurfaceEvent::Type::kLeftUp;
      out.pos = {event.xbutton.x, event.xbutton.y};
      out.screen_pos = {event.xbutton.x_root, event.xbutton.y_root};
      break;
    case KeyPress: {
      // A copy, because XLookupKeysym takes a non-const event.
      XKeyEvent key = event.xkey;
      // Index 0 is the key's unshifted symbol, so Shift+Tab looks up as plain Tab and Shift is
      // reported separately below.
      out.key = VirtualKeyFromKeysym(Xlib().XLookupKeysym(&key, 0));
      if (out.key == 0) return;
      out.type = SurfaceEvent::Type::kKeyDown;
      out.shift = (event.xkey.state & ShiftMask) != 0;
      break;
    }
    case FocusIn:
    case FocusOut:
      // Focus changes caused by a grab, or sent only because the pointer is inside the window, are
      // not real changes of the keyboard focus.
      if (event.xfocus.detail == NotifyPointer || event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab)
        return;
      out.type = event.type == FocusIn ? SurfaceEvent::Type::kFocusIn : SurfaceEvent::Type::kFocusOut;
      break;
    case Expose:
      out.type = SurfaceEvent::Type::kExpose;
      // From origin and size to edges: x 10, y 20, width 30, height 40 gives {10, 20, 40, 60}.
      out.area = {event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                  event.xexpose.y + event.xexpose.height};
      break;
    case ClientMessage:
      // Several protocols share the WM_PROTOCOLS message, with the protocol's atom in the first
      // data item. The window is not closed here; the sink decides what to do with the request.
      if (event.xclient.message_type != connection_->atom("WM_PROTOCOLS") || event.xclient.format != 32 ||
          static_cast<Atom>(event.xclient.data.l[0]) != connection_->atom("WM_DELETE_WINDOW"))
        return;
      out.type = SurfaceEvent::Type::kCloseRequest;
      break;
    default: return;
  }
  // Last use of this object: the sink may destroy the surface.
  if (sink_ != nullptr) sink_->OnSurfaceEvent(out);
}

}  // namespace toolkit
