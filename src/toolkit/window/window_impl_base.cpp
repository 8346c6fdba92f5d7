/*
 * Connects a window's messages to its control tree: building it, routing input to it, laying it
 * out and drawing it. A message is offered to its On handler if it has one, then to
 * HandleCustomMessage, then to painting and input, and what is left goes to CWindowWnd. Input that
 * changes a look calls Invalidate, which posts one WM_PAINT; Paint then lays out, draws into
 * frame_ and presents it. Handlers called on the way may destroy the window, which is why
 * HandleInput and Paint look it up by handle before going on.
 */
#include "toolkit/window/window_impl_base.h"

#include <cstdio>
#include <cstdlib>

#include "toolkit/controls/button.h"
#include "toolkit/layout/dialog_builder.h"
#include "toolkit/paint/control_painter.h"
#include "toolkit/render/font_engine.h"
#include "toolkit/render/image_cache.h"
#include "toolkit/render/png_codec.h"
#include "toolkit/render/scaled_text_measurer.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/window/control_search.h"
#include "toolkit/window/input_router.h"
#include "toolkit/x11/x11_connection.h"
#include "toolkit/x11/x11_surface.h"

namespace toolkit {
namespace {

// Decoded images serve every window of a thread (the cache is not shared between threads).
ImageCache& ThreadImages() {
  thread_local ImageCache images([](const std::string& name, std::string& bytes) {
    std::optional<std::string> data = LoadResource(name);
    if (!data) return false;
    bytes = std::move(*data);
    return true;
  });
  return images;
}

}  // namespace

FontEngine& SharedFontEngine() {
  // Built on first use and shared by all threads, unlike the image cache above.
  static FontEngine engine;
  return engine;
}

// The router keeps a reference to pm_, which is declared before input_ and so is built earlier and
// destroyed later.
WindowImplBase::WindowImplBase()
    : input_(std::make_unique<InputRouter>(
          pm_, [this](CControlUI* sender, std::string_view type) { SendNotify(sender, type); })) {}

// Defined here, where InputRouter and ScaledTextMeasurer are complete types, as their unique_ptr
// members need.
WindowImplBase::~WindowImplBase() = default;

void WindowImplBase::Notify(TNotifyUI& msg) {
  if (msg.sType == "click") OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI&) {}

void WindowImplBase::SendNotify(CControlUI* sender, std::string_view type) {
  TNotifyUI msg;
  msg.sType = type;
  msg.pSender = sender;
  Notify(msg);
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // It starts true, so an override of an On handler that leaves it alone ends the message there;
  // HandleCustomMessage gets it as false and has to set it to claim a message.
  bool handled = true;
  LRESULT result = 0;
  switch (msg) {
    case WM_CREATE: result = OnCreate(msg, wparam, lparam, handled); break;
    case WM_CLOSE: result = OnClose(msg, wparam, lparam, handled); break;
    case WM_DESTROY: result = OnDestroy(msg, wparam, lparam, handled); break;
    case WM_SYSCOMMAND: result = OnSysCommand(msg, wparam, lparam, handled); break;
    default: handled = false;
  }
  if (handled) return result;
  result = HandleCustomMessage(msg, wparam, lparam, handled);
  if (handled) return result;
  if (msg == WM_PAINT) {
    Paint();
    return 0;
  }
  if (HandleInput(msg, wparam, lparam)) return 0;
  return CWindowWnd::HandleMessage(msg, wparam, lparam);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool& handled) {
  handled = true;
  measurer_ = std::make_unique<ScaledTextMeasurer>(SharedFontEngine(), [this] { return GetScale(); });
  pm_.SetTextMeasurer(measurer_.get());
  const std::string file = GetSkinFile();
  if (!CDialogBuilder().Create(file, pm_)) {
    std::fprintf(stderr, "加载资源文件失败：%s\n", file.c_str());
    std::exit(1);
  }
  const SIZE size = pm_.GetInitSize();
  // Done before InitWindow, so that the subclass finds the layout's size in place; when the layout
  // gives none, the size passed to Create stays.
  if (size.cx > 0 && size.cy > 0) SetWindowPos(0, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  // Left unhandled, the message can go on to CWindowWnd, which destroys the window; an override
  // that sets true stops that.
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

bool WindowImplBase::HandleInput(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!IsInputMessage(msg)) return false;
  if (!IsWindowEnabled()) return true;  // the owner of a modal window: input is dropped
  // The hit tests below read control positions, so these must match the current size.
  LayOut();
  const HWND hwnd = GetHWND();
  const POINT pt = PointFromParam(lparam);
  bool changed = false;
  switch (msg) {
    case WM_MOUSEMOVE:
      if (dragging_) {
        const POINT now = ScreenPoint(pt);
        // Measured in screen points from the start of the drag, because client points shift as the
        // window moves: origin 100, press at 130 and pointer now at 150 put the left edge at 120.
        MoveTo({drag_origin_.x + now.x - drag_pointer_.x, drag_origin_.y + now.y - drag_pointer_.y});
        return true;
      }
      changed = input_->MouseMove(pt);
      break;
    case WM_LBUTTONDOWN: {
      const CControlUI* hit = FindControlAt(pm_.GetRoot(), pt);
      // Controls that act on a press keep it inside the caption: buttons click, rich edits scroll.
      if (InCaption(pm_.GetCaptionRect(), laid_out_size_, pt) && !(hit && IsTabStop(*hit))) {
        dragging_ = true;
        drag_pointer_ = ScreenPoint(pt);
        RECT rc;
        GetWindowRect(rc);
        drag_origin_ = {rc.left, rc.top};
        return true;
      }
      changed = input_->LeftDown(pt);
      break;
    }
    case WM_LBUTTONUP:
      // The press that began the drag never reached the router, so its release is kept from it
      // too.
      if (dragging_) {
        dragging_ = false;
        return true;
      }
      changed = input_->LeftUp(pt);
      break;
    case WM_MOUSELEAVE: changed = input_->MouseLeave(); break;
    case WM_MOUSEWHEEL: changed = input_->Wheel(pt, WheelDeltaFromParam(wparam)); break;
    case WM_KEYDOWN: changed = input_->KeyDown(wparam, (lparam & kKeyShiftFlag) != 0); break;
    case WM_KILLFOCUS:
      dragging_ = false;
      changed = input_->CancelCapture();
      break;
    default: break;
  }
  // A notification handler may have destroyed the window.
  if (changed && FromHandle(hwnd) == this) Invalidate();
  return true;
}

void WindowImplBase::LayOut() {
  RECT rc;
  if (!GetWindowRect(rc)) return;
  const SIZE size{rc.Width(), rc.Height()};
  if (!pm_.IsLayoutNeeded() && size == laid_out_size_) return;
  pm_.Layout(size);
  laid_out_size_ = size;
}

void WindowImplBase::ActivateControl(CControlUI& control) {
  if (control.IsVisible() && control.IsEnabled() && IsWindowEnabled() && dynamic_cast<CButtonUI*>(&control))
    SendNotify(&control, "click");
}

void WindowImplBase::FocusControl(CControlUI& control) {
  control.SetFocus();
  Invalidate();
}

void WindowImplBase::PrepareFrame() {
  LayOut();
  if (init_notified_) return;
  // Set before sending, so that a handler that asks for a frame does not get the notification a
  // second time.
  init_notified_ = true;
  SendNotify(pm_.GetRoot(), "windowinit");
  LayOut();  // the handler may have changed the tree
}

void WindowImplBase::Invalidate() {
  if (paint_pending_ || !IsWindowVisible() || GetHWND() == 0) return;
  // A failed post leaves the flag false, so the next call tries again.
  paint_pending_ = PostMessage(WM_PAINT);
}

void WindowImplBase::OnSizeChanged() { pm_.NeedLayout(); }

void WindowImplBase::Paint() {
  // Cleared first, so that a change made during this paint can post another.
  paint_pending_ = false;
  if (!IsWindowVisible()) return;
  const HWND hwnd = GetHWND();
  PrepareFrame();
  if (FromHandle(hwnd) != this) return;
  // Without a display there is nothing to show the frame on, so it is not drawn.
  X11Surface* surface = GetSurface();
  if (!surface) return;
  Draw(frame_);
  surface->Present(frame_);
  // Writing a large image can make Xlib read input into its own queue while the socket drains; the
  // sync lets the connection notice such events, which would otherwise wait for the next input.
  X11Connection::Get()->Sync();
}

void WindowImplBase::Draw(Bitmap& frame) {
  RECT rc;
  GetWindowRect(rc);
  // At scale 2 a window of 400 by 300 units gives a frame of 800 by 600 pixels.
  const int width = ToScreen(rc.Width()), height = ToScreen(rc.Height());
  // A frame of the same size is reused, and cleared so that the last picture does not show
  // through.
  if (frame.width() != width || frame.height() != height)
    frame = Bitmap(width, height);
  else
    frame.Fill(0);
  if (frame.empty() || !pm_.GetRoot()) return;
  Painter painter(frame, GetScale());
  ControlPainter(painter, SharedFontEngine(), ThreadImages(), pm_).Paint(*pm_.GetRoot());
}

Bitmap WindowImplBase::RenderFrame() {
  PrepareFrame();
  // A bitmap of its own leaves frame_, which Paint presents, untouched.
  Bitmap frame;
  Draw(frame);
  return frame;
}

bool WindowImplBase::Snapshot(const std::string& png_path) { return WritePng(RenderFrame(), png_path); }

}  // namespace toolkit
