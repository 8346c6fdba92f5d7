#pragma once
// The process's one connection to the X server, opened on first use (Xlib loaded and XInitThreads
// first). Without DISPLAY, without Xlib, or when the server cannot be reached, there is no connection and
// no surface is created.
//
// Events are read by Dispatch(), on the thread that runs the windows. Xlib may pull events off the
// socket during a round trip (a property read, XSync); the connection then signals its own eventfd,
// so a loop that watches both descriptors never leaves queued events waiting.

#include <map>
#include <mutex>
#include <string>

#include "platform/unique_fd.h"
#include "toolkit/loop/win_types.h"

// Xlib's own types, without its macros (None, Bool, Status, ...) in every includer.
struct _XDisplay;
struct _XGC;
union _XEvent;

namespace toolkit {

class X11Surface;

// A visual that windows are made with, and its colormap. Pixels are 32-bit words 0xAARRGGBB (the alpha
// byte unused at depth 24).
struct X11Visual {
  void* visual = nullptr;  // the Xlib Visual*
  int depth = 0;
  unsigned long colormap = 0;
};

class X11Connection {
 public:
  // The connection, or null when there is no display.
  static X11Connection* Get();
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  _XDisplay* display() const { return display_; }
  int fd() const;
  unsigned long root() const { return root_; }
  // The 32-bit ARGB visual, whose alpha shows what lies behind a window while a compositing manager
  // runs; null when the server has none.
  const X11Visual* argb_visual() const { return argb_.depth != 0 ? &argb_ : nullptr; }
  // The visual of opaque windows: the screen's own 24-bit visual, else the ARGB one. Without a
  // compositing manager, alpha is of no use: the server would show transparent pixels of an ARGB
  // window black.
  const X11Visual& opaque_visual() const { return opaque_.depth != 0 ? opaque_ : argb_; }
  unsigned long atom(const char* name);
  // The server's resource database text (RESOURCE_MANAGER as read at connection time); may be empty.
  std::string Resources() const;
  // True when the server can shape windows (the Shape extension).
  bool has_shape() const { return has_shape_; }
  // True while a compositing manager runs on the default screen (it owns _NET_WM_CM_S<screen>); only
  // then does the alpha of a 32-bit window show what lies behind it.
  bool CompositorRunning();

  // The work area of the current desktop (_NET_WORKAREA), else the whole screen.
  RECT WorkArea();
  // Sends every queued request and waits until the server has handled them.
  void Sync();

  // Hands every pending event to its surface.
  void Dispatch();
  // Has the calling thread's message loop call Dispatch() whenever events may be waiting.
  void WatchOnMessageLoop();

  void Register(unsigned long window, X11Surface* surface);
  void Unregister(unsigned long window);

 private:
  X11Connection(_XDisplay* display, platform::UniqueFd event_fd);
  bool ChooseVisual();
  void SignalIfQueued();

  _XDisplay* display_;
  platform::UniqueFd event_fd_;  // signalled when events wait in Xlib's queue rather than on the socket
  unsigned long root_ = 0;
  X11Visual argb_;
  X11Visual opaque_;
  bool has_shape_ = false;
  std::mutex mutex_;
  std::map<unsigned long, X11Surface*> surfaces_;
  std::map<std::string, unsigned long> atoms_;
};

}  // namespace toolkit
