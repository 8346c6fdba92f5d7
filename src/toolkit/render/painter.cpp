/*
 * Draws rectangles, images and text into a bitmap, with a clip and a scale kept in one state that
 * Save and Restore stack. Callers pass layout units, which are multiplied by the scale on the way
 * in, while the clip is held in bitmap pixels. It starts as the whole bitmap and ClipTo can only
 * shrink it, so loops cut to the clip may use the unchecked rows. Images go through the nine-grid
 * to a bilinear scaler, text through line layout to glyph coverage, and both end in BlendOver.
 */
#include "toolkit/render/painter.h"

#include <algorithm>

#include "toolkit/render/text_layout.h"
#include "toolkit/render/utf8_text.h"

namespace toolkit {

namespace {

// Per destination column (or row): the two source samples and the weight of the second, in 1/256.
struct Tap {
  int i0;
  int i1;
  std::uint32_t frac;
};

// Pixel centres of the destination mapped onto the source span; samples stay inside the span, so
// the parts of a nine-grid never bleed into each other.
std::vector<Tap> Taps(int dest_start, int dest_len, int from, int to, int src_start, int src_len) {
  // The start and length describe the whole destination, from and to only its visible part, so
  // clipping does not shift the samples.
  std::vector<Tap> taps;
  taps.reserve(static_cast<size_t>(std::max(0, to - from)));
  const int last = src_start + src_len - 1;
  for (int d = from; d < to; ++d) {
    // Source coordinate in 1/256 pixel: ((d - start) + 0.5) * src_len / dest_len - 0.5.
    const long long pos = ((2LL * (d - dest_start) + 1) * src_len * 256) / (2LL * dest_len) - 128;
    // Two source pixels stretched to four give positions -64, 64, 192 and 320: the first is
    // clamped to pixel 0, the second lies a quarter of the way to pixel 1.
    long long base = pos >> 8;
    std::uint32_t frac = static_cast<std::uint32_t>(pos & 0xFF);
    if (pos < 0) {
      base = 0;
      frac = 0;
    }
    const int i0 = std::min(src_start + static_cast<int>(base), last);
    // At the far edge both samples are the last pixel, so the weight no longer matters.
    taps.push_back({i0, std::min(i0 + 1, last), frac});
  }
  return taps;
}

// Two channels at a time: each 8-bit channel sits in 16 bits, where (256 - frac) * ca + frac * cb + 128
// cannot carry into its neighbour. The result is the same as channel by channel.
std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t frac) {
  if (frac == 0 || a == b) return a;
  // The weights add up to 256, so a field reaches at most 255 * 256 + 128 = 65408, which fits in
  // 16 bits.
  const std::uint32_t keep = 256 - frac;
  const std::uint32_t rb = (((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * frac + 0x00800080) >> 8) & 0x00FF00FF;
  // Alpha and green are shifted down before the multiplication, so their results already stand in
  // the high bytes and need no shift back.
  const std::uint32_t ag =
      ((((a >> 8) & 0x00FF00FF) * keep + ((b >> 8) & 0x00FF00FF) * frac + 0x00800080)) & 0xFF00FF00;
  return rb | ag;
}

// Scales all four channels alike, which keeps the pixel premultiplied. Coverage 255 leaves it
// unchanged; a channel of 200 at coverage 128 becomes 100.
std::uint32_t ScaleAlpha(std::uint32_t premultiplied, std::uint32_t coverage) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= ((((premultiplied >> shift) & 0xFF) * coverage + 127) / 255) << shift;
  }
  return out;
}

// Device coordinates stay well inside int however large the scale.
int Scaled(long long value, int scale) {
  return static_cast<int>(std::clamp<long long>(value * scale, -(1LL << 30), 1LL << 30));
}

RECT ScaleRect(const RECT& r, int scale) {
  return RECT{Scaled(r.left, scale), Scaled(r.top, scale), Scaled(r.right, scale), Scaled(r.bottom, scale)};
}

// Rounded towards negative infinity, for coordinates left of the origin.
int FloorDiv(int value, int by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }

}  // namespace

Painter::Painter(Bitmap& target, int scale) : target_(target) {
  state_.clip = RECT{0, 0, target.width(), target.height()};
  // A scale of at least 1 also keeps ClipRect from dividing by zero.
  state_.scale = std::max(scale, 1);
}

void Painter::Save() { saved_.push_back(state_); }

void Painter::Restore() {
  // A Restore without a matching Save does nothing.
  if (saved_.empty()) return;
  state_ = saved_.back();
  saved_.pop_back();
}

// Narrows the current clip and never widens it; only Restore brings a larger one back.
void Painter::ClipTo(const RECT& rect) { state_.clip = Intersect(state_.clip, ToDevice(rect)); }

RECT Painter::ClipRect() const {
  // At scale 2, device columns 3 to 7 give units 1 to 4: the left edge rounds down, and negating
  // twice makes the right edge round up.
  const RECT& c = state_.clip;
  const int s = state_.scale;
  // Every unit that the clip touches, partly or wholly.
  return RECT{FloorDiv(c.left, s), FloorDiv(c.top, s), -FloorDiv(-c.right, s), -FloorDiv(-c.bottom, s)};
}

RECT Painter::ToDevice(const RECT& r) const { return ScaleRect(r, state_.scale); }

void Painter::FillRect(const RECT& rect, std::uint32_t argb) {
  const RECT area = Intersect(ToDevice(rect), state_.clip);
  const std::uint32_t src = Premultiply(argb);
  // An empty area or a fully transparent colour changes nothing, so the loop is skipped.
  if (IsEmptyRect(area) || (src >> 24) == 0) return;
  for (int y = area.top; y < area.bottom; ++y) {
    std::uint32_t* row = target_.Row(y);
    for (int x = area.left; x < area.right; ++x) row[x] = BlendOver(row[x], src);
  }
}

void Painter::DrawBitmap(const Bitmap& image, const RECT& dest, const RECT& source, const RECT& corner,
                         int image_scale) {
  image_scale = std::max(image_scale, 1);
  // Source and corner are in layout units and grow by the image's scale, the destination by the
  // painter's. A corner of 4 with image scale 2 and painter scale 3 covers 8 image pixels and 8 *
  // 3 / 2 = 12 on the target. An all-zero source stays all zero and still means the whole image.
  const RECT src = ResolveSource(ScaleRect(source, image_scale), image.width(), image.height());
  for (const GridPart& part : NineGrid(ToDevice(dest), src, ScaleRect(corner, image_scale), state_.scale, image_scale))
    DrawScaled(image, part.dest, part.source);
}

// Takes bitmap pixels and not layout units. The column taps are worked out once and reused for
// each row.
void Painter::DrawScaled(const Bitmap& image, const RECT& dest, const RECT& source) {
  const RECT area = Intersect(dest, state_.clip);
  if (IsEmptyRect(area)) return;
  const auto cols = Taps(dest.left, dest.Width(), area.left, area.right, source.left, source.Width());
  const auto rows = Taps(dest.top, dest.Height(), area.top, area.bottom, source.top, source.Height());
  for (int y = area.top; y < area.bottom; ++y) {
    const Tap& ty = rows[static_cast<size_t>(y - area.top)];
    const std::uint32_t* r0 = image.Row(ty.i0);
    const std::uint32_t* r1 = image.Row(ty.i1);
    std::uint32_t* out = target_.Row(y);
    for (int x = area.left; x < area.right; ++x) {
      const Tap& tx = cols[static_cast<size_t>(x - area.left)];
      // Blends across within the two source rows first, then between them.
      const std::uint32_t top = Lerp(r0[tx.i0], r0[tx.i1], tx.frac);
      const std::uint32_t bottom = Lerp(r1[tx.i0], r1[tx.i1], tx.frac);
      out[x] = BlendOver(out[x], Lerp(top, bottom, ty.frac));
    }
  }
}

void Painter::DrawImage(ImageCache& images, const RECT& control, const ImageSpec& image) {
  if (image.empty()) return;
  const ScaledImage found =
      images.GetForScale(image.file, image.has_mask ? std::optional(image.mask) : std::nullopt, state_.scale);
  if (found.image == nullptr) return;
  // Offsets are resolved in layout units here; DrawBitmap applies the scale.
  DrawBitmap(*found.image, ResolveDest(control, image.dest), image.source, image.corner, found.scale);
}

void Painter::DrawText(FontEngine& fonts, const RECT& rect, const FontSpec& font, std::string_view utf8,
                       std::uint32_t argb, const TextFormat& format) {
  if (IsEmptyRect(rect) || utf8.empty() || (argb >> 24) == 0) return;
  if (state_.scale != 1) {
    // Laid out anew in bitmap pixels with the larger font, so that glyphs are rendered at that size.
    Save();
    // The clip is already in bitmap pixels and carries over as it is. Scale 1 ends the recursion
    // and makes later conversions leave the coordinates alone; the real scale is read from the
    // state just saved.
    state_ = State{state_.clip, 1};
    DrawText(fonts, ScaleRect(rect, saved_.back().scale), ScaledFont(font, saved_.back().scale), utf8, argb, format);
    Restore();
    return;
  }
  const AdvanceFn advance = fonts.AdvanceOf(font);
  const FontMetrics metrics = fonts.Metrics(font);
  const int width = rect.Width();
  const std::u32string text = DecodeUtf8(utf8);
  std::vector<std::u32string> lines;
  if (format.single_line) {
    // Without an ellipsis the full text is kept, and the clip cuts what sticks out.
    lines.push_back(format.end_ellipsis ? FitWithEllipsis(text, width, advance) : text);
  } else {
    lines = WrapLines(text, width, advance);
    // Counts whole lines: a height of 40 with lines of 15 holds 2. At least one line is kept, and
    // the inner max avoids dividing by zero when there is no font.
    const size_t fit = static_cast<size_t>(std::max(1, rect.Height() / std::max(1, metrics.line_height)));
    if (format.end_ellipsis && lines.size() > fit) {
      lines.resize(fit);
      lines.back() = CutWithEllipsis(lines.back(), width, advance);
    }
  }
  const int block = static_cast<int>(lines.size()) * metrics.line_height;
  int top = rect.top;
  // A block taller than the rectangle starts above it: height 20 and block 30 give an offset of
  // -5, and the clip trims both ends.
  if (format.valign == VAlign::kCenter) top = rect.top + (rect.Height() - block) / 2;
  if (format.valign == VAlign::kBottom) top = rect.bottom - block;

  Save();
  ClipTo(rect);
  for (const auto& line : lines) {
    const int line_width = LineWidth(line, advance);
    int x = rect.left;
    if (format.halign == HAlign::kCenter) x = rect.left + (width - line_width) / 2;
    if (format.halign == HAlign::kRight) x = rect.right - line_width;
    const int baseline = top + metrics.ascent;
    DrawLine(fonts, font, line, x, baseline, argb);
    if (font.underline && line_width > 0) {
      const int y = baseline + metrics.underline_offset;
      // The scale is 1 by now, so FillRect takes these bitmap pixels unchanged.
      FillRect(RECT{x, y, x + line_width, y + metrics.underline_thickness}, argb);
    }
    top += metrics.line_height;
  }
  Restore();
}

// Expects bitmap pixels and applies no scale, so it relies on DrawText having switched to scale 1.
void Painter::DrawLine(FontEngine& fonts, const FontSpec& font, std::u32string_view line, int x, int baseline,
                       std::uint32_t argb) {
  const std::uint32_t color = Premultiply(argb);
  const RECT& clip = state_.clip;
  for (char32_t c : line) {
    const GlyphImage& glyph = fonts.Glyph(font, c);
    const int gx = x + glyph.left;
    // The glyph's top is counted upwards from the baseline while rows grow downwards, hence the
    // subtraction.
    const int gy = baseline - glyph.top;
    // Cuts the glyph's box to the clip. A glyph wholly outside gets an end at or before its start,
    // so its loops do not run.
    const int x0 = std::max(gx, clip.left), x1 = std::min(gx + glyph.width, clip.right);
    const int y0 = std::max(gy, clip.top), y1 = std::min(gy + glyph.rows, clip.bottom);
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* cov = glyph.coverage.data() + static_cast<size_t>(y - gy) * glyph.width;
      std::uint32_t* out = target_.Row(y);
      for (int px = x0; px < x1; ++px) {
        const std::uint32_t a = cov[px - gx];
        if (a != 0) out[px] = BlendOver(out[px], ScaleAlpha(color, a));
      }
    }
    // The pen moves on for blank and clipped glyphs too, so later characters keep their places.
    x += glyph.advance;
  }
}

}  // namespace toolkit
