#include "toolkit/render/font_libraries.h"

namespace toolkit {
namespace {

FreeTypeApi freetype;
FontconfigApi fontconfig;

bool TakeFreeType() {
  platform::SharedLibrary library("libfreetype.so.6");
  FreeTypeApi& api = freetype;
  FREETYPE_FUNCTIONS(PLATFORM_TAKE_FUNCTION)
  return library.complete();
}

bool TakeFontconfig() {
  platform::SharedLibrary library("libfontconfig.so.1");
  FontconfigApi& api = fontconfig;
  FONTCONFIG_FUNCTIONS(PLATFORM_TAKE_FUNCTION)
  return library.complete();
}

}  // namespace

bool LoadFreeType() {
  static const bool loaded = TakeFreeType();
  return loaded;
}

bool LoadFontconfig() {
  static const bool loaded = TakeFontconfig();
  return loaded;
}

const FreeTypeApi& FreeType() { return freetype; }
const FontconfigApi& Fontconfig() { return fontconfig; }

}  // namespace toolkit
