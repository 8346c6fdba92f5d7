/*
 * Rasterises shapes given as distance functions and saves the pixels as PNG. Fill samples the
 * function at each pixel centre, turns the distance into a coverage, and Blend composites the
 * colour by that amount. The shape builders return closures that hold their parameters by value,
 * so they can be stored, combined and called later.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// A centre exactly on the edge gets coverage 0.5; half a pixel inside gives 1, half a pixel
// outside 0.
void Canvas::Fill(const Distance& shape, Rgba colour) {
  const float scale = static_cast<float>(scale_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      // One pixel of ramp across the edge gives the anti-aliasing (distances are in units: scaled).
      float coverage = std::clamp(0.5f - shape((x + 0.5f) / scale, (y + 0.5f) / scale) * scale, 0.0f, 1.0f);
      if (coverage > 0) Blend(x, y, colour, coverage);
    }
}

void Canvas::Blend(int x, int y, Rgba colour, float coverage) {
  std::uint8_t* p = &pixels_[(y * width_ + x) * 4];
  float src_a = colour.a / 255.0f * coverage;
  float dst_a = p[3] / 255.0f;
  // Opaque colour at coverage 0.5 over an empty pixel gives out_a 0.5: the colour is stored
  // undimmed, with alpha 128.
  float out_a = src_a + dst_a * (1 - src_a);
  // Also keeps the division below from dividing by zero.
  if (out_a <= 0) return;
  const std::uint8_t src[3] = {colour.r, colour.g, colour.b};
  for (int c = 0; c < 3; ++c)
    p[c] = static_cast<std::uint8_t>(std::lround((src[c] * src_a + p[c] * dst_a * (1 - src_a)) / out_a));
  p[3] = static_cast<std::uint8_t>(std::lround(out_a * 255));
}

bool Canvas::WritePng(const std::string& path) const {
  return stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4) != 0;
}

Canvas::Distance RoundedRect(float left, float top, float right, float bottom, float radius) {
  return [=](float x, float y) {
    float cx = (left + right) / 2, cy = (top + bottom) / 2;
    // Half extents of the core left after shrinking by the radius; subtracting the radius from the
    // distance to that core rounds the corners.
    float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    float dx = std::abs(x - cx) - hx, dy = std::abs(y - cy) - hy;
    float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
    return outside + std::min(std::max(dx, dy), 0.0f) - radius;
  };
}

Canvas::Distance Circle(float cx, float cy, float radius) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Canvas::Distance Segment(float x0, float y0, float x1, float y1, float half_width) {
  return [=](float x, float y) {
    float vx = x1 - x0, vy = y1 - y0, wx = x - x0, wy = y - y0;
    // Clamping to the end points gives round caps. The points must differ, as their squared
    // distance is the divisor.
    float t = std::clamp((wx * vx + wy * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(wx - t * vx, wy - t * vy) - half_width;
  };
}

Canvas::Distance Triangle(float x0, float y0, float x1, float y1, float x2, float y2) {
  return [=](float x, float y) {
    // Distance to the nearest edge, negative when the point is on the inner side of all three.
    const float px[3] = {x0, x1, x2}, py[3] = {y0, y1, y2};
    float nearest = 1e9f;
    bool inside = true;
    // Only the sign matters: comparing each side with it accepts corners in either winding order.
    float area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    for (int i = 0; i < 3; ++i) {
      int j = (i + 1) % 3;
      nearest = std::min(nearest, Segment(px[i], py[i], px[j], py[j], 0)(x, y));
      float side = (px[j] - px[i]) * (y - py[i]) - (py[j] - py[i]) * (x - px[i]);
      if (side * area < 0) inside = false;
    }
    return inside ? -nearest : nearest;
  };
}

Canvas::Distance Subtract(Canvas::Distance shape, Canvas::Distance hole) {
  // Negative only inside the shape and outside the hole: -3 and -1 give 1, which is outside.
  return [=](float x, float y) { return std::max(shape(x, y), -hole(x, y)); };
}
