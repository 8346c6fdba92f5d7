/*
 * Turns a font request and a character into cached glyph coverage and line metrics, then builds
 * text widths, wrapping and heights on them. A request goes from family name to a primary face,
 * from there per character to a fallback face, and ends in a map lookup that renders on the first
 * miss. A FreeType face has one current pixel size and one glyph slot, so the size is set again
 * before each load and the coverage is copied out under the lock. Members that touch the shared
 * state take the lock; those built on other members, such as TextWidth, must not, because the
 * mutex is not recursive.
 */
#include "toolkit/render/font_engine.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "toolkit/render/font_libraries.h"
#include "toolkit/render/font_matcher.h"
#include "toolkit/render/utf8_text.h"

namespace toolkit {

namespace {

constexpr int kDefaultSize = 12;
constexpr int kMaxSize = 512;

// Cache keys use this effective size, so requests for 0 and 12 share their entries, as do 600 and
// 512.
int PixelSize(const FontSpec& font) {
  if (font.size <= 0) return kDefaultSize;
  return std::min(font.size, kMaxSize);
}

// C0 controls, DEL and C1 controls. Render gives them the blank glyph, so a tab or line feed has
// no width and draws nothing.
bool IsControlChar(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// FreeType positions are in 1/64 pixel. Rounds up: 64 gives 1, 65 gives 2.
int CeilPixels(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

// The face is the one left after fallback, so two family names that end at the same face share
// glyphs. Underline is not part of the key because it does not change the glyph.
struct GlyphKey {
  FT_Face face;
  int size;
  bool bold;
  bool italic;
  char32_t c;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    size_t h = std::hash<const void*>()(k.face);
    h = h * 31 + static_cast<size_t>(k.size);
    h = h * 31 + (k.bold ? 1 : 0) + (k.italic ? 2 : 0);
    return h * 31 + k.c;
  }
};

}  // namespace

FontSpec ScaledFont(const FontSpec& font, int scale) {
  FontSpec scaled = font;
  // The default is resolved before multiplying: size 0 at scale 2 becomes 24, where 0 * 2 would
  // still mean 12.
  if (scale > 1) scaled.size = PixelSize(font) * scale;
  return scaled;
}

// Takes no lock itself; the engine's members hold the mutex while they call in.
struct FontEngine::Impl {
  // Set before the attempt, so a library that failed to start is not tried again for each
  // character.
  bool started = false;
  FT_Library library = nullptr;
  // Owns the faces; the other members only borrow these pointers.
  std::map<std::pair<std::string, int>, FT_Face> opened;  // null when the file failed to open
  std::unordered_map<std::string, FT_Face> primary_by_name;
  // Without a value until the first lookup; a stored null means that the lookup ran and found
  // nothing.
  std::optional<FT_Face> chinese;
  std::unordered_map<char32_t, FT_Face> by_char;  // null when no installed face has the character
  std::unordered_map<GlyphKey, GlyphImage, GlyphKeyHash> glyphs;
  std::map<std::pair<FT_Face, int>, FontMetrics> metrics;
  GlyphImage blank;

  ~Impl() {
    // Faces go first, because closing the library also destroys the faces that still belong to it.
    for (auto& [key, face] : opened)
      if (face != nullptr) FreeType().FT_Done_Face(face);
    if (library != nullptr) FreeType().FT_Done_FreeType(library);
  }

  // FreeType starts with the first face opened: an engine whose text is never measured or drawn (a
  // window made but never shown) loads no font library.
  FT_Library Library() {
    if (!started) {
      started = true;
      if (!LoadFreeType() || FreeType().FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    return library;
  }

  // The key is the file and index, so several names or characters that lead to one file share one
  // face. A failure stays as a null entry and is not tried again.
  FT_Face Open(const std::optional<FaceLocation>& loc) {
    if (!loc || Library() == nullptr) return nullptr;
    auto [it, inserted] = opened.try_emplace({loc->file, loc->index}, nullptr);
    if (inserted) {
      FT_Face face = nullptr;
      if (FreeType().FT_New_Face(library, loc->file.c_str(), loc->index, &face) == 0) {
        if (FT_IS_SCALABLE(face)) {
          it->second = face;
        } else {
          FreeType().FT_Done_Face(face);  // only outline faces can be drawn at any size and emboldened
        }
      }
    }
    return it->second;
  }

  FT_Face Chinese() {
    if (!chinese) chinese = Open(FindChineseFace());
    return *chinese;
  }

  // Tries the named face, then the Chinese one, then any face with a plain letter. An empty name
  // matches no family and so starts at the Chinese face. The outcome is remembered under the asked
  // name, even when it is null.
  FT_Face Primary(const std::string& name) {
    auto it = primary_by_name.find(name);
    if (it != primary_by_name.end()) return it->second;
    FT_Face face = Open(FindInstalledFace(name));
    if (face == nullptr) face = Chinese();
    if (face == nullptr) face = Open(FindFaceForChar(U'a'));
    primary_by_name.emplace(name, face);
    return face;
  }

  FT_Face FaceFor(FT_Face primary, char32_t c) {
    // Glyph index 0 means that the face lacks the character. A null primary is returned at once,
    // since Primary has already tried its own fallbacks.
    if (primary == nullptr || FreeType().FT_Get_Char_Index(primary, c) != 0) return primary;
    FT_Face cjk = Chinese();
    if (cjk != nullptr && FreeType().FT_Get_Char_Index(cjk, c) != 0) return cjk;
    // Keyed by the character alone: the search does not depend on the primary face, so its result
    // serves all fonts.
    auto [it, inserted] = by_char.try_emplace(c, nullptr);
    if (inserted) it->second = Open(FindFaceForChar(c));
    return it->second != nullptr ? it->second : primary;  // the primary face's "missing" box
  }

  const FontMetrics& MetricsOf(FT_Face face, int size) {
    auto [it, inserted] = metrics.try_emplace({face, size});
    // With no face, or when the size cannot be set, the entry keeps its defaults: zero heights and
    // an underline thickness of 1.
    if (inserted && face != nullptr && FreeType().FT_Set_Pixel_Sizes(face, 0, size) == 0) {
      FontMetrics& m = it->second;
      const FT_Size_Metrics& sm = face->size->metrics;
      m.ascent = CeilPixels(sm.ascender);
      // The descender is negative below the baseline, hence the sign change. An ascender of 717
      // and a descender of -180 give 12 and 3, so a line height of 15.
      m.descent = CeilPixels(-sm.descender);
      m.line_height = m.ascent + m.descent;
      // The face gives underline values in font units; y_scale turns them into 1/64 pixel.
      const int thickness = CeilPixels(FreeType().FT_MulFix(face->underline_thickness, sm.y_scale));
      m.underline_thickness = std::max(1, thickness);
      // The face's position is negative below the baseline and marks the middle of the stroke, so
      // half the thickness is taken off to reach its top. The clamp keeps that top at least one
      // pixel below the baseline and, where the descent allows, above the line's bottom.
      const int position = -static_cast<int>(FreeType().FT_MulFix(face->underline_position, sm.y_scale) >> 6);
      m.underline_offset = std::clamp(position - m.underline_thickness / 2, 1, std::max(1, m.descent - 1));
    }
    return it->second;
  }

  const GlyphImage& Render(const FontSpec& font, char32_t c) {
    if (IsControlChar(c)) return blank;
    FT_Face face = FaceFor(Primary(font.face), c);
    if (face == nullptr) return blank;
    const int size = PixelSize(font);
    const GlyphKey key{face, size, font.bold, font.italic, c};
    // The entry is made before rendering, so a glyph that fails at a later step stays cached as
    // far as it was filled and is not tried again.
    auto [it, inserted] = glyphs.try_emplace(key);
    if (!inserted) return it->second;
    GlyphImage& g = it->second;
    // The face may have been left at another size by an earlier call. Embedded bitmaps are refused
    // because the bold and slant steps work on outlines.
    if (FreeType().FT_Set_Pixel_Sizes(face, 0, size) != 0 ||
        FreeType().FT_Load_Glyph(face, FreeType().FT_Get_Char_Index(face, c),
                                 FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0)
      return g;
    FT_GlyphSlot slot = face->glyph;
    if (font.bold) FreeType().FT_GlyphSlot_Embolden(slot);
    if (font.italic) FreeType().FT_GlyphSlot_Oblique(slot);
    // Read after emboldening, which widens the advance, and before rendering, so a glyph that
    // cannot be rasterised still moves the pen. Rounds to the nearest pixel: 500 / 64 gives 8.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (FreeType().FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
    for (int y = 0; y < g.rows; ++y) {
      // Rows may be padded, so the step is the pitch and not the width. With a negative pitch they
      // are stored bottom up, and row y sits at rows - 1 - y.
      const unsigned char* row = bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                                               : bm.buffer + static_cast<ptrdiff_t>(g.rows - 1 - y) * -bm.pitch;
      std::copy(row, row + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
    }
    return g;
  }
};

FontEngine::FontEngine() : impl_(std::make_unique<Impl>()) {}

FontEngine::~FontEngine() = default;

bool FontEngine::Available() const {
  std::lock_guard lock(mutex_);
  // The empty name goes straight to the fallbacks, so this asks whether any usable face exists. It
  // may load the library.
  return impl_->Library() != nullptr && impl_->Primary("") != nullptr;
}

FontMetrics FontEngine::Metrics(const FontSpec& font) {
  std::lock_guard lock(mutex_);
  return impl_->MetricsOf(impl_->Primary(font.face), PixelSize(font));
}

int FontEngine::LineHeight(const FontSpec& font) { return Metrics(font).line_height; }

int FontEngine::Advance(const FontSpec& font, char32_t c) {
  std::lock_guard lock(mutex_);
  return impl_->Render(font, c).advance;
}

const GlyphImage& FontEngine::Glyph(const FontSpec& font, char32_t c) {
  std::lock_guard lock(mutex_);
  // The reference may outlive the lock: map nodes do not move on rehash, entries are not erased,
  // and a finished glyph is not written again.
  return impl_->Render(font, c);
}

AdvanceFn FontEngine::AdvanceOf(const FontSpec& font) {
  // Holds a copy of the font but only a pointer to the engine, so it must not outlive the engine.
  // Each call takes the lock, so it must not run while the mutex is held.
  return [this, font](char32_t c) { return Advance(font, c); };
}

int FontEngine::TextWidth(const FontSpec& font, std::string_view utf8) {
  return LineWidth(DecodeUtf8(utf8), AdvanceOf(font));
}

std::vector<std::u32string> FontEngine::Wrap(const FontSpec& font, std::string_view utf8, int width) {
  return WrapLines(DecodeUtf8(utf8), width, AdvanceOf(font));
}

int FontEngine::WrappedHeight(const FontSpec& font, std::string_view utf8, int width) {
  return static_cast<int>(Wrap(font, utf8, width).size()) * LineHeight(font);
}

std::string FontEngine::ResolvedFamily(const FontSpec& font) {
  std::lock_guard lock(mutex_);
  FT_Face face = impl_->Primary(font.face);
  return face != nullptr && face->family_name != nullptr ? face->family_name : "";
}

}  // namespace toolkit
