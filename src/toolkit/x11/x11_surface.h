#pragma once
// A real X11 window that shows a frame drawn by the painter. The window is undecorated (the skin
// draws everything), has a fixed size, and carries WM_CLASS and a UTF-8 title. Input reaches the
// sink as SurfaceEvent values when the connection dispatches (X11Connection::Dispatch or its
// message-loop watch). A surface is used on the thread that dispatches the display's events.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/render/bitmap.h"
#include "toolkit/x11/surface_event.h"
#include "toolkit/x11/x11_connection.h"

namespace toolkit {

class X11Surface;

struct SurfaceOptions {
  std::string instance_name;  // WM_CLASS instance
  std::string class_name;     // WM_CLASS class, e.g. "VantikoLauncher"
  std::string title;          // UTF-8; invalid bytes shown as U+FFFD
  SIZE size{1, 1};
  const X11Surface* owner = nullptr;  // transient-for, and centred on it
  // The frame's alpha shapes the window (transparent margins, rounded corners). With a compositing
  // manager the window has a 32-bit visual whose alpha shows what lies behind; otherwise it is opaque and
  // cut to its fully opaque pixels with the Shape extension, so that the desktop shows through the rest.
  bool layered = false;
};

class X11Surface {
 public:
  // Null when there is no display, the size is not positive, or the window cannot be made.
  static std::unique_ptr<X11Surface> Create(const SurfaceOptions& options, ISurfaceEventSink* sink);
  ~X11Surface();
  X11Surface(const X11Surface&) = delete;
  X11Surface& operator=(const X11Surface&) = delete;

  unsigned long window() const { return window_; }  // the X window id
  // True when the window is cut to the opaque pixels of each frame it shows.
  bool shaped() const { return shaped_; }
  SIZE size() const { return size_; }

  void SetTitle(std::string_view utf8);
  void Resize(SIZE size);
  void Move(POINT top_left);
  POINT Position() const;
  // Centres on the owner (when there is one) or on the work area, always inside the work area.
  void Center();
  void SetTopmost(bool topmost);
  // Maps the window. A frame presented since it was last hidden appears with it, shaped and drawn.
  void Show();
  void Hide();
  bool visible() const { return visible_; }
  void SetIcon(const Bitmap& icon);
  void Bell();
  // Copies the frame (or only `dirty` of it) to the window; the frame's top-left is the window's. A
  // hidden window keeps the whole frame for its next Show.
  void Present(const Bitmap& frame);
  void Present(const Bitmap& frame, const RECT& dirty);

 private:
  friend class X11Connection;
  X11Surface(X11Connection* connection, unsigned long window, ISurfaceEventSink* sink, SIZE size,
             const X11Surface* owner, const X11Visual& visual, bool composited);
  void HandleEvent(const _XEvent& event);
  void SetSizeHints();
  void SetWindowState(const char* state, bool on);
  void UpdateShape(const Bitmap& frame);
  // Copies `area` of the frame to the window or a pixmap of its visual.
  void Draw(unsigned long drawable, const Bitmap& frame, const RECT& area);
  void DropFirstFrame();

  X11Connection* connection_;
  _XDisplay* display_;
  unsigned long window_;
  ISurfaceEventSink* sink_;
  SIZE size_;
  X11Visual visual_;
  bool composited_;  // the alpha shows what lies behind the window
  unsigned long owner_window_ = 0;
  _XGC* gc_ = nullptr;
  bool visible_ = false;
  bool topmost_ = false;
  bool shaped_ = false;
  std::vector<RECT> shape_;        // the outline last set
  unsigned long first_frame_ = 0;  // a pixmap: the frame presented while the window was hidden
  SIZE first_frame_size_;
};

}  // namespace toolkit
