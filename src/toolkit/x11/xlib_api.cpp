/*
 * Fills one function table from two shared libraries, stopping before libXext is opened when
 * libX11 is incomplete, so that a successful load means every listed function was found.
 */
#include "toolkit/x11/xlib_api.h"

namespace toolkit {
namespace {

bool Take(XlibApi& api) {
  {
    platform::SharedLibrary library("libX11.so.6");
    XLIB_FUNCTIONS(PLATFORM_TAKE_FUNCTION)
    if (!library.complete()) return false;
  }
  platform::SharedLibrary library("libXext.so.6");
  XEXT_FUNCTIONS(PLATFORM_TAKE_FUNCTION)
  return library.complete();
}

using Table = platform::LibraryTable<XlibApi, Take>;

}  // namespace

bool LoadXlib() { return Table::Load(); }
const XlibApi& Xlib() { return Table::functions(); }

}  // namespace toolkit
