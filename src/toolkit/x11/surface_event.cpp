/*
 * Holds two pure helpers of the surface: a keysym-to-VK_ table and the arithmetic that centres a
 * window.
 */
#include "toolkit/x11/surface_event.h"

#include <X11/keysym.h>

#include <algorithm>

namespace toolkit {

WPARAM VirtualKeyFromKeysym(unsigned long keysym) {
  switch (keysym) {
    case XK_Tab:
    case XK_ISO_Left_Tab:  // Shift+Tab
      return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_space:
    case XK_KP_Space: return VK_SPACE;
    case XK_Escape: return VK_ESCAPE;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Prior:
    case XK_KP_Prior: return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next: return VK_NEXT;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_End:
    case XK_KP_End: return VK_END;
    default: return 0;
  }
}

POINT CenteredPosition(SIZE size, const RECT& around, const RECT& work_area) {
  auto place = [](int start, int span, int length, int lo, int hi) {
    // In a work area 0 to 1000, a length of 400 around 900 to 1100 is centred at 800 and pulled
    // back to 600. A length of 1200 makes the upper limit -200, and the outer max puts it at 0.
    const int centred = start + (span - length) / 2;
    return std::max(lo, std::min(centred, hi - length));
  };
  return POINT{place(around.left, around.Width(), size.cx, work_area.left, work_area.right),
               place(around.top, around.Height(), size.cy, work_area.top, work_area.bottom)};
}

}  // namespace toolkit
