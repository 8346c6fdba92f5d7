#pragma once
// A small RGBA canvas that fills anti-aliased shapes given as signed distance functions
// (negative inside, in pixels), blending straight-alpha colours over what is already there.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgba {
  std::uint8_t r, g, b, a;
};

class Canvas {
 public:
  // A canvas of width x height units, Scale() pixels each: shapes are given in units, and their edges
  // stay one pixel soft at any scale.
  Canvas(int width, int height)
      : scale_(drawing_scale_), width_(width * scale_), height_(height * scale_), pixels_(width_ * height_ * 4, 0) {}

  // The scale of the canvases made from now on (pictures for high-density screens); 1 at first.
  static void SetScale(int scale) { drawing_scale_ = scale; }
  static int Scale() { return drawing_scale_; }

  using Distance = std::function<float(float x, float y)>;
  void Fill(const Distance& shape, Rgba colour);
  bool WritePng(const std::string& path) const;

 private:
  void Blend(int x, int y, Rgba colour, float coverage);

  static inline int drawing_scale_ = 1;
  int scale_;
  int width_, height_;
  std::vector<std::uint8_t> pixels_;
};

// Distance functions, in units. Coordinates are pixel-centre based: at scale 1, pixel (i, j) is sampled
// at (i + 0.5, j + 0.5).
Canvas::Distance RoundedRect(float left, float top, float right, float bottom, float radius);
Canvas::Distance Circle(float cx, float cy, float radius);
Canvas::Distance Segment(float x0, float y0, float x1, float y1, float half_width);
Canvas::Distance Triangle(float x0, float y0, float x1, float y1, float x2, float y2);
Canvas::Distance Subtract(Canvas::Distance shape, Canvas::Distance hole);
