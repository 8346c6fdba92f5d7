#pragma once
// Input and window-manager events of an on-screen surface, as plain values.

#include "toolkit/loop/win_types.h"

namespace toolkit {

struct SurfaceEvent {
  enum class Type {
    kMouseMove,  // pos, screen_pos
    kMouseLeave,
    kLeftDown,  // pos, screen_pos
    kLeftUp,    // pos, screen_pos
    kWheel,     // pos, wheel
    kKeyDown,   // key (a VK_ code), shift
    kFocusIn,
    kFocusOut,
    kExpose,        // area needs repainting
    kCloseRequest,  // the window manager asks the window to close
  };
  Type type = Type::kMouseMove;
  POINT pos;         // window coordinates
  POINT screen_pos;  // root-window coordinates, for dragging by the caption
  WPARAM key = 0;
  int wheel = 0;  // WHEEL_DELTA per notch, positive away from the user
  bool shift = false;
  RECT area;
};

class ISurfaceEventSink {
 public:
  // Runs on the thread that dispatches the display's events. The sink may destroy the surface.
  virtual void OnSurfaceEvent(const SurfaceEvent& event) = 0;

 protected:
  ~ISurfaceEventSink() = default;
};

// The VK_ code of an X keysym that the toolkit handles (Tab, Return and keypad Enter, space, Escape,
// and the scroll keys: up, down, page up, page down, home, end, also on the keypad); 0 for every
// other key.
WPARAM VirtualKeyFromKeysym(unsigned long keysym);

// The top-left corner that centres a window of `size` on `around`, moved as little as needed to lie
// inside `work_area` (its top-left corner wins when the window is larger).
POINT CenteredPosition(SIZE size, const RECT& around, const RECT& work_area);

}  // namespace toolkit
