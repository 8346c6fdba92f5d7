/*
 * Binds the FreeType and Fontconfig functions at run time, one table per library, each filled by
 * its own Take function.
 */
#include "toolkit/render/font_libraries.h"

namespace toolkit {
namespace {

bool TakeFreeType(FreeTypeApi& api) {
  platform::SharedLibrary library("libfreetype.so.6");
  // Expands to one PLATFORM_TAKE_FUNCTION for each name in the header's list, so a function added
  // there is taken here without another edit.
  FREETYPE_FUNCTIONS(PLATFORM_TAKE_FUNCTION)
  return library.complete();
}

bool TakeFontconfig(FontconfigApi& api) {
  platform::SharedLibrary library("libfontconfig.so.1");
  FONTCONFIG_FUNCTIONS(PLATFORM_TAKE_FUNCTION)
  return library.complete();
}

using FreeTypeTable = platform::LibraryTable<FreeTypeApi, TakeFreeType>;
using FontconfigTable = platform::LibraryTable<FontconfigApi, TakeFontconfig>;

}  // namespace

bool LoadFreeType() { return FreeTypeTable::Load(); }
bool LoadFontconfig() { return FontconfigTable::Load(); }
const FreeTypeApi& FreeType() { return FreeTypeTable::functions(); }
const FontconfigApi& Fontconfig() { return FontconfigTable::functions(); }

}  // namespace toolkit
