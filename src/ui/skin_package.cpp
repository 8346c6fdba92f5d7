#include "ui/skin_package.h"

// The archive is assembled into read-only data; the build passes its path and rebuilds this file
// whenever the archive changes.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    "vantiko_skin_begin:\n"
    ".incbin \"" VANTIKO_SKIN_ZIP
    "\"\n"
    "vantiko_skin_end:\n"
    ".previous\n");

extern "C" const unsigned char vantiko_skin_begin[];
extern "C" const unsigned char vantiko_skin_end[];

namespace ui {

SkinBytes EmbeddedSkin() {
  return {vantiko_skin_begin, static_cast<std::size_t>(vantiko_skin_end - vantiko_skin_begin)};
}

}  // namespace ui
