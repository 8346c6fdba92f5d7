#include "toolkit/x11/xlib_api.h"

namespace toolkit {
namespace {

XlibApi api;

bool Load() {
  {
    platform::SharedLibrary library("libX11.so.6");
    XLIB_FUNCTIONS(PLATFORM_TAKE_FUNCTION)
    if (!library.complete()) return false;
  }
  platform::SharedLibrary library("libXext.so.6");
  XEXT_FUNCTIONS(PLATFORM_TAKE_FUNCTION)
  return library.complete();
}

}  // namespace

bool LoadXlib() {
  static const bool loaded = Load();
  return loaded;
}

const XlibApi& Xlib() { return api; }

}  // namespace toolkit
