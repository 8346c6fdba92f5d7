#include "toolkit/window/window_wnd.h"

#include <algorithm>
#include <map>
#include <optional>

#include "toolkit/a11y/window_accessibility.h"
#include "toolkit/layout/geometry.h"
#include "toolkit/window/display_scale.h"
#include "toolkit/x11/surface_event.h"
#include "toolkit/x11/x11_connection.h"
#include "toolkit/x11/x11_surface.h"
#include "toolkit/x11/xlib_api.h"

namespace toolkit {
namespace {

// Without a display windows are placed on a screen of this size.
constexpr RECT kHeadlessWorkArea{0, 0, 1920, 1080};

// The windows of the calling thread by handle, for owner relations on that thread.
std::map<HWND, CWindowWnd*>& ThreadWindows() {
  thread_local std::map<HWND, CWindowWnd*> windows;
  return windows;
}

bool ChangesLook(UINT msg) {
  return !IsInputMessage(msg) && msg != WM_PAINT && msg != WM_DESTROY && msg != WM_NCDESTROY;
}

int OrZero(int value) { return value == CW_USEDEFAULT ? 0 : value; }

}  // namespace

// The object the message loop calls. It notes the result of a WM_CLOSE for a modal run before the
// window handles it (the handler may end with the object deleted).
class CWindowWnd::LoopEntry final : public IMessageHandler {
 public:
  explicit LoopEntry(CWindowWnd& window) : window_(window) {}
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_CLOSE && window_.modal_result_) *window_.modal_result_ = static_cast<UINT>(wparam);
    return window_.Dispatch(msg, wparam, lparam);
  }

 private:
  CWindowWnd& window_;
};

// Turns the display's events into the window's messages.
class CWindowWnd::SurfaceSink final : public ISurfaceEventSink {
 public:
  explicit SurfaceSink(CWindowWnd& window) : window_(window) {}
  void OnSurfaceEvent(const SurfaceEvent& event) override {
    using Type = SurfaceEvent::Type;
    const HWND hwnd = window_.hwnd_;
    const POINT pos = window_.FromScreen(event.pos);
    const LPARAM at = MakePointParam(pos.x, pos.y);
    switch (event.type) {
      case Type::kMouseMove:
      case Type::kLeftDown:
      case Type::kLeftUp: {
        const UINT msg = event.type == Type::kMouseMove  ? WM_MOUSEMOVE
                         : event.type == Type::kLeftDown ? WM_LBUTTONDOWN
                                                         : WM_LBUTTONUP;
        window_.event_screen_pos_ = window_.FromScreen(event.screen_pos);
        toolkit::SendMessage(hwnd, msg, 0, at);
        // The handler cannot destroy the window synchronously (closing is posted), but stay safe.
        if (CWindowWnd* still = FromHandle(hwnd)) still->event_screen_pos_.reset();
        break;
      }
      case Type::kMouseLeave: toolkit::SendMessage(hwnd, WM_MOUSELEAVE, 0, 0); break;
      case Type::kWheel: toolkit::SendMessage(hwnd, WM_MOUSEWHEEL, MakeWheelParam(event.wheel), at); break;
      case Type::kKeyDown: toolkit::SendMessage(hwnd, WM_KEYDOWN, event.key, event.shift ? kKeyShiftFlag : 0); break;
      case Type::kFocusIn:
        a11y::WindowFocused(window_, true);
        toolkit::SendMessage(hwnd, WM_SETFOCUS, 0, 0);
        break;
      case Type::kFocusOut:
        a11y::WindowFocused(window_, false);
        toolkit::SendMessage(hwnd, WM_KILLFOCUS, 0, 0);
        break;
      case Type::kExpose: window_.Invalidate(); break;
      case Type::kCloseRequest: toolkit::SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    }
  }

 private:
  CWindowWnd& window_;
};

CWindowWnd::CWindowWnd() : entry_(std::make_unique<LoopEntry>(*this)), sink_(std::make_unique<SurfaceSink>(*this)) {}

CWindowWnd::~CWindowWnd() {
  // A window deleted while it still exists goes without its final message.
  if (hwnd_ != 0) {
    ThreadWindows().erase(hwnd_);
    UnregisterWindow(hwnd_);
  }
}

CWindowWnd* CWindowWnd::FromHandle(HWND hwnd) {
  auto it = ThreadWindows().find(hwnd);
  return it == ThreadWindows().end() ? nullptr : it->second;
}

CWindowWnd* CWindowWnd::FindWindowOfClass(std::string_view class_name) {
  // Handles only grow, so the last match is the newest window.
  CWindowWnd* found = nullptr;
  for (const auto& [hwnd, window] : ThreadWindows())
    if (window->GetWindowClassName() == class_name) found = window;
  return found;
}

HWND CWindowWnd::Create(HWND parent, std::string_view title, int x, int y, int cx, int cy) {
  if (hwnd_ != 0) return 0;
  owner_ = parent;
  title_ = title;
  rect_ = {OrZero(x), OrZero(y), OrZero(x) + std::max(0, OrZero(cx)), OrZero(y) + std::max(0, OrZero(cy))};
  hwnd_ = RegisterWindow(entry_.get());
  ThreadWindows()[hwnd_] = this;
  const HWND hwnd = hwnd_;
  Dispatch(WM_CREATE, 0, 0);
  return hwnd;
}

LRESULT CWindowWnd::Dispatch(UINT msg, WPARAM wparam, LPARAM lparam) {
  const HWND hwnd = hwnd_;
  const LRESULT result = HandleMessage(msg, wparam, lparam);
  // Whatever a handler did may show; input and painting decide that themselves. The handler may have
  // destroyed the window, so it is looked up again.
  if (ChangesLook(msg))
    if (CWindowWnd* window = FromHandle(hwnd)) window->Invalidate();
  return result;
}

void CWindowWnd::ShowWindow(bool show, bool) {
  if (hwnd_ == 0 || visible_ == show) return;
  visible_ = show;
  if (show) {
    iconic_ = false;
    EnsureSurface();
    if (surface_) {
      // Assistive technologies learn of the window before it maps, so that a reader meets it from the
      // moment anyone can see it.
      a11y::WindowShown(*this);
      // Drawn (and outlined) before it is mapped: the window never appears as a bare rectangle.
      PaintNow();
      surface_->Show();
    }
    Invalidate();
  } else if (surface_) {
    a11y::WindowHidden(*this);
    surface_->Hide();
  }
}

void CWindowWnd::EnsureSurface() {
  if (surface_ || rect_.Width() <= 0 || rect_.Height() <= 0) return;
  X11Connection* connection = X11Connection::Get();
  if (!connection) return;
  thread_local bool watching = false;
  if (!watching) {
    connection->WatchOnMessageLoop();
    watching = true;
  }
  SurfaceOptions options;
  options.class_name = std::string(GetWindowClassName());
  options.instance_name = options.class_name;
  options.title = title_;
  options.size = {ToScreen(rect_.Width()), ToScreen(rect_.Height())};
  options.layered = IsLayered();
  if (CWindowWnd* owner = FromHandle(owner_)) options.owner = owner->surface_.get();
  surface_ = X11Surface::Create(options, sink_.get());
  if (!surface_) return;
  surface_->Move(ToScreen(POINT{rect_.left, rect_.top}));
  if (topmost_) surface_->SetTopmost(true);
  if (!icon_.empty()) surface_->SetIcon(icon_);
}

UINT CWindowWnd::ShowModal() {
  const HWND hwnd = hwnd_;
  if (hwnd == 0) return 0;
  const HWND owner = owner_;
  UINT result = 0;
  modal_result_ = &result;
  if (owner) EnableWindow(owner, false);
  ShowWindow(true, true);
  RunNestedLoop([hwnd] { return !IsWindow(hwnd); });
  // A WM_QUIT ended the run with the window still there: it no longer reports to this frame.
  if (CWindowWnd* still = FromHandle(hwnd)) still->modal_result_ = nullptr;
  if (owner) EnableWindow(owner, true);
  return result;
}

void CWindowWnd::Close(UINT result) {
  if (hwnd_ != 0) toolkit::PostMessage(hwnd_, WM_CLOSE, result, 0);
}

void CWindowWnd::DestroyWindow() {
  if (hwnd_ == 0 || destroying_) return;
  destroying_ = true;
  const HWND hwnd = hwnd_;
  Dispatch(WM_DESTROY, 0, 0);
  if (surface_ && visible_) a11y::WindowHidden(*this);
  surface_.reset();
  visible_ = false;
  Dispatch(WM_NCDESTROY, 0, 0);
  ThreadWindows().erase(hwnd);
  UnregisterWindow(hwnd);
  hwnd_ = 0;
  OnFinalMessage(hwnd);  // may delete this
}

void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::CenterWindow() {
  const RECT work = WorkArea();
  RECT around = work;
  if (CWindowWnd* owner = FromHandle(owner_)) around = owner->rect_;
  MoveTo(CenteredPosition({rect_.Width(), rect_.Height()}, around, work));
}

bool CWindowWnd::GetWindowRect(RECT& rc) const {
  if (hwnd_ == 0) return false;
  rc = rect_;
  return true;
}

void CWindowWnd::MoveTo(POINT top_left) {
  const int width = rect_.Width(), height = rect_.Height();
  rect_ = {top_left.x, top_left.y, top_left.x + width, top_left.y + height};
  if (surface_) surface_->Move(ToScreen(top_left));
}

void CWindowWnd::Resize(int cx, int cy) {
  cx = std::max(cx, 0);
  cy = std::max(cy, 0);
  if (cx == rect_.Width() && cy == rect_.Height()) return;
  rect_.right = rect_.left + cx;
  rect_.bottom = rect_.top + cy;
  if (surface_) surface_->Resize({ToScreen(cx), ToScreen(cy)});
  if (visible_) EnsureSurface();  // a window shown while it had no size gets its surface now
  OnSizeChanged();
  Invalidate();
}

bool CWindowWnd::SetWindowPos(HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  if (hwnd_ == 0) return false;
  if (!(flags & SWP_NOZORDER) && (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST)) {
    topmost_ = insert_after == HWND_TOPMOST;
    if (surface_) surface_->SetTopmost(topmost_);
  }
  if (!(flags & SWP_NOMOVE)) MoveTo({x, y});
  if (!(flags & SWP_NOSIZE)) Resize(cx, cy);
  return true;
}

int CWindowWnd::GetScale() const {
  if (scale_ == 0) scale_ = DisplayScale();
  return scale_;
}

int CWindowWnd::ToScreen(int units) const { return ClampToInt(static_cast<long long>(units) * GetScale()); }

POINT CWindowWnd::ToScreen(POINT units) const { return {ToScreen(units.x), ToScreen(units.y)}; }

POINT CWindowWnd::FromScreen(POINT pixels) const {
  // Rounded towards negative infinity, so that a pixel belongs to the unit it lies in.
  const int scale = GetScale();
  auto down = [scale](int v) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); };
  return {down(pixels.x), down(pixels.y)};
}

RECT CWindowWnd::WorkArea() const {
  X11Connection* connection = X11Connection::Get();
  const RECT area = connection ? connection->WorkArea() : kHeadlessWorkArea;
  const POINT top_left = FromScreen({area.left, area.top});
  const POINT bottom_right = FromScreen({area.right, area.bottom});
  return {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
}

void CWindowWnd::SetIcon(Bitmap icon) {
  icon_ = std::move(icon);
  if (surface_) surface_->SetIcon(icon_);
}

POINT CWindowWnd::ScreenPoint(POINT client) const {
  if (event_screen_pos_) return *event_screen_pos_;
  return {rect_.left + client.x, rect_.top + client.y};
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return toolkit::SendMessage(hwnd_, msg, wparam, lparam);
}

bool CWindowWnd::PostMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return toolkit::PostMessage(hwnd_, msg, wparam, lparam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM) {
  switch (msg) {
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_SYSCOMMAND: return DefaultSysCommand(wparam);
    case WM_ENABLE: enabled_ = wparam != 0; return 0;
    default: return 0;
  }
}

LRESULT CWindowWnd::DefaultSysCommand(WPARAM command) {
  // The low four bits of the command are the system's own.
  switch (command & 0xFFF0) {
    case SC_CLOSE: Close(0); break;
    case SC_MAXIMIZE:
      if (!zoomed_) {
        restore_rect_ = rect_;
        zoomed_ = true;
        const RECT work = WorkArea();
        SetWindowPos(0, work.left, work.top, work.Width(), work.Height(), SWP_NOZORDER);
      }
      break;
    case SC_RESTORE:
      if (iconic_) {
        iconic_ = false;
        if (surface_) surface_->Show();
      } else if (zoomed_) {
        zoomed_ = false;
        SetWindowPos(0, restore_rect_.left, restore_rect_.top, restore_rect_.Width(), restore_rect_.Height(),
                     SWP_NOZORDER);
      }
      break;
    case SC_MINIMIZE:
      iconic_ = true;
      if (surface_) {
        Display* display = X11Connection::Get()->display();
        Xlib().XIconifyWindow(display, surface_->window(), DefaultScreen(display));
        Xlib().XFlush(display);
      }
      break;
    default: break;
  }
  return 0;
}

void EnableWindow(HWND hwnd, bool enable) { SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0); }

void MessageBeep() {
  if (X11Connection* connection = X11Connection::Get()) {
    Xlib().XBell(connection->display(), 0);
    Xlib().XFlush(connection->display());
  }
}

}  // namespace toolkit
