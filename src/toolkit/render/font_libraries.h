#pragma once
// The FreeType and Fontconfig functions the toolkit calls, from their libraries loaded when text is
// first measured or drawn: a process that shows no window never maps them, nor PNG, Brotli and Expat
// that they bring. Without them no face is found, as on a system without fonts.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include "platform/shared_library.h"

namespace toolkit {

// clang-format off
#define FREETYPE_FUNCTIONS(X)                                                                             \
  X(FT_Done_Face) X(FT_Done_FreeType) X(FT_Get_Char_Index) X(FT_GlyphSlot_Embolden) X(FT_GlyphSlot_Oblique) \
  X(FT_Init_FreeType) X(FT_Load_Glyph) X(FT_MulFix) X(FT_New_Face) X(FT_Render_Glyph) X(FT_Set_Pixel_Sizes)
#define FONTCONFIG_FUNCTIONS(X)                                                                           \
  X(FcCharSetAddChar) X(FcCharSetCreate) X(FcCharSetDestroy) X(FcCharSetHasChar) X(FcConfigSubstitute)    \
  X(FcDefaultSubstitute) X(FcFontMatch) X(FcInit) X(FcLangSetHasLang) X(FcNameParse) X(FcPatternAddCharSet) \
  X(FcPatternAddString) X(FcPatternCreate) X(FcPatternDestroy) X(FcPatternGetCharSet) X(FcPatternGetInteger) \
  X(FcPatternGetLangSet) X(FcPatternGetString)
// clang-format on

struct FreeTypeApi {
  FREETYPE_FUNCTIONS(PLATFORM_LIBRARY_FUNCTION)
};
struct FontconfigApi {
  FONTCONFIG_FUNCTIONS(PLATFORM_LIBRARY_FUNCTION)
};

// Each loads its library on the first call; false when it or one of the functions is missing.
bool LoadFreeType();
bool LoadFontconfig();
// The functions, once the matching Load succeeded.
const FreeTypeApi& FreeType();
const FontconfigApi& Fontconfig();

}  // namespace toolkit
