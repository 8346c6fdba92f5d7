#pragma once
// The Xlib and X Shape functions the toolkit calls, from libX11 and libXext loaded when the display is
// first needed: a process that shows no window never maps them, nor xcb and the rest they bring.
// Without them there is no display, as without DISPLAY.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "platform/shared_library.h"

namespace toolkit {

// clang-format off
#define XLIB_FUNCTIONS(X)                                                                                 \
  X(XBell) X(XChangeProperty) X(XCloseDisplay) X(XCreateColormap) X(XCreateGC) X(XCreateImage)            \
  X(XCreatePixmap) X(XCreateWindow) X(XDeleteProperty) X(XDestroyWindow) X(XEventsQueued) X(XFlush)        \
  X(XFree) X(XFreeColormap) X(XFreeGC) X(XFreePixmap) X(XGetSelectionOwner) X(XGetVisualInfo)             \
  X(XGetWindowAttributes) X(XGetWindowProperty) X(XIconifyWindow) X(XInitThreads) X(XInternAtom)          \
  X(XListPixmapFormats) X(XLookupKeysym) X(XMapRaised) X(XMatchVisualInfo) X(XMoveWindow) X(XNextEvent)    \
  X(XOpenDisplay) X(XPending) X(XPutImage) X(XResizeWindow) X(XResourceManagerString) X(XSendEvent)       \
  X(XSetClassHint) X(XSetErrorHandler) X(XSetTransientForHint) X(XSetWMHints) X(XSetWMNormalHints)        \
  X(XSetWMProtocols) X(XSetWindowBackground) X(XSetWindowBackgroundPixmap) X(XSync)                       \
  X(XTranslateCoordinates) X(XVisualIDFromVisual) X(XWithdrawWindow)
#define XEXT_FUNCTIONS(X) X(XShapeCombineRectangles) X(XShapeQueryExtension)
// clang-format on

struct XlibApi {
  XLIB_FUNCTIONS(PLATFORM_LIBRARY_FUNCTION)
  XEXT_FUNCTIONS(PLATFORM_LIBRARY_FUNCTION)
};

// Loads libX11 and libXext on the first call; false when either or one of the functions is missing.
bool LoadXlib();
// The functions, once LoadXlib() succeeded.
const XlibApi& Xlib();

}  // namespace toolkit
