#pragma once
// CWindowWnd: one window of the toolkit. It registers itself with the message loop of the creating
// thread (its handle is the loop's handle), keeps the window's rectangle and its shown, enabled,
// zoomed and minimised states, and provides the default processing of messages that no subclass
// handled (WM_CLOSE destroys, WM_SYSCOMMAND closes, maximises, restores or minimises).
//
// Destruction: DestroyWindow sends WM_DESTROY, takes the window off screen, sends WM_NCDESTROY,
// removes the handle from the loop and finally calls OnFinalMessage, which may delete the object; no
// code touches the object after that call. A window belongs to its thread: every member is called on
// that thread, other threads use PostMessage/SendMessage with the handle.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/loop/message_loop.h"
#include "toolkit/loop/win_types.h"
#include "toolkit/render/bitmap.h"

namespace toolkit {

// Placement values and flags, with their Win32 values.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr HWND HWND_NOTOPMOST = static_cast<HWND>(-2);

// Mouse messages carry the client position as Win32 does: x in the low 16 bits, y in the next 16,
// both signed.
inline LPARAM MakePointParam(int x, int y) {
  return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(x))) |
                             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}
inline POINT PointFromParam(LPARAM lparam) {
  return {static_cast<std::int16_t>(lparam & 0xFFFF), static_cast<std::int16_t>((lparam >> 16) & 0xFFFF)};
}
// WM_MOUSEWHEEL: the signed delta in the high word of wparam (WHEEL_DELTA a notch, positive away from
// the user); lparam carries the client position like the other mouse messages of the toolkit.
inline WPARAM MakeWheelParam(int delta) {
  return static_cast<WPARAM>(static_cast<std::uint16_t>(static_cast<std::int16_t>(delta))) << 16;
}
inline int WheelDeltaFromParam(WPARAM wparam) { return static_cast<std::int16_t>((wparam >> 16) & 0xFFFF); }
// The mouse, key and focus messages that the input path of a window handles.
inline bool IsInputMessage(UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSELEAVE:
    case WM_KEYDOWN:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: return true;
    default: return false;
  }
}

// WM_KEYDOWN: lparam bit set while Shift is held (Shift+Tab moves the focus backwards).
inline constexpr LPARAM kKeyShiftFlag = LPARAM{1} << 28;

class X11Surface;

class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return hwnd_; }
  virtual std::string_view GetWindowClassName() const = 0;

  // Registers the window with this thread's loop and sends it WM_CREATE before returning. A position
  // or size of CW_USEDEFAULT counts as 0 (the layout and CenterWindow set the real ones). Returns the
  // handle, or 0 when the window already exists.
  HWND Create(HWND parent, std::string_view title, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT,
              int cy = CW_USEDEFAULT);

  // Shows or hides the window; with a display, a shown window is on screen.
  void ShowWindow(bool show = true, bool take_focus = true);
  bool IsWindowVisible() const { return visible_; }
  // Shows the window with its owner disabled and dispatches this thread's messages until the window is
  // gone; then re-enables the owner and returns the result of Close (0 when the window was closed in
  // another way or a WM_QUIT ended the run, which is posted again for the outer loop).
  UINT ShowModal();
  // Posts WM_CLOSE with the result while the window exists.
  void Close(UINT result = 1);
  void DestroyWindow();

  // Centres the window on its owner (when it has one) or on the work area, inside the work area.
  void CenterWindow();
  // The window's rectangle in screen coordinates.
  bool GetWindowRect(RECT& rc) const;
  // Moves and sizes as SWP_* say; HWND_TOPMOST / HWND_NOTOPMOST as insert_after set the topmost state.
  bool SetWindowPos(HWND insert_after, int x, int y, int cx, int cy, UINT flags);
  bool IsTopmost() const { return topmost_; }
  bool IsZoomed() const { return zoomed_; }
  bool IsIconic() const { return iconic_; }
  bool IsWindowEnabled() const { return enabled_; }
  const std::string& GetTitle() const { return title_; }

  // The factor by which the window is drawn larger on screen (whole number, 1 on ordinary screens),
  // read from the display when first needed and fixed then: a window that is never shown nor measured
  // never connects to the display. Every size, position and point of the window's code and messages is
  // in units of the layout; the window on screen is `scale` pixels for each unit.
  int GetScale() const;

  // The icon the window manager shows for the window (kept until the window is on screen).
  void SetIcon(Bitmap icon);

  LRESULT SendMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  bool PostMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);

  // The window of a handle owned by the calling thread, or null.
  static CWindowWnd* FromHandle(HWND hwnd);
  // The newest window of the calling thread with this class name, or null.
  static CWindowWnd* FindWindowOfClass(std::string_view class_name);

  // The window's message handler; subclasses handle what they need and pass the rest on, ending here
  // with the default processing.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam);

 protected:
  // The last call the window gets, after its handle is gone.
  virtual void OnFinalMessage(HWND hwnd);

  // Hooks for the drawing layer: the window needs repainting (shown, exposed), its size changed, and
  // its frame is wanted now, before the window appears on screen.
  virtual void Invalidate() {}
  virtual void OnSizeChanged() {}
  virtual void PaintNow() {}
  // Whether the alpha of the window's frames shapes it on screen (asked when the surface is made).
  virtual bool IsLayered() const { return false; }
  // The on-screen surface while the window is shown with a display (else null).
  X11Surface* GetSurface() const { return surface_.get(); }
  // The screen position of a client point of the message being handled: the pointer's own screen
  // position for input from the display, else the window's position plus the point.
  POINT ScreenPoint(POINT client) const;
  // Moves the window without changing its size.
  void MoveTo(POINT top_left);
  // Units of the layout in pixels of the screen (GetScale() each).
  int ToScreen(int units) const;

 private:
  class LoopEntry;
  class SurfaceSink;
  LRESULT Dispatch(UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT DefaultSysCommand(WPARAM command);
  void EnsureSurface();
  void Resize(int cx, int cy);
  POINT ToScreen(POINT units) const;
  POINT FromScreen(POINT pixels) const;
  // The work area in units of the layout.
  RECT WorkArea() const;

  std::unique_ptr<LoopEntry> entry_;
  std::unique_ptr<SurfaceSink> sink_;
  HWND hwnd_ = 0;
  HWND owner_ = 0;
  mutable int scale_ = 0;  // 0: not read yet
  std::string title_;
  RECT rect_;
  RECT restore_rect_;
  bool visible_ = false;
  bool enabled_ = true;
  bool zoomed_ = false;
  bool iconic_ = false;
  bool topmost_ = false;
  bool destroying_ = false;
  UINT* modal_result_ = nullptr;
  std::optional<POINT> event_screen_pos_;
  Bitmap icon_;
  std::unique_ptr<X11Surface> surface_;
};

// Enables or disables a window of the calling thread (a disabled window takes no mouse or keyboard input).
void EnableWindow(HWND hwnd, bool enable);

// The information beep of the display; nothing without a display.
void MessageBeep();

}  // namespace toolkit
