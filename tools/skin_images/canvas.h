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
  Canvas(int width, int height) : width_(width), height_(height), pixels_(width * height * 4, 0) {}

  using Distance = std::function<float(float x, float y)>;
  void Fill(const Distance& shape, Rgba colour);
  bool WritePng(const std::string& path) const;

 private:
  void Blend(int x, int y, Rgba colour, float coverage);

  int width_, height_;
  std::vector<std::uint8_t> pixels_;
};

// Distance functions. Coordinates are pixel-centre based: pixel (i, j) is sampled at (i + 0.5, j + 0.5).
Canvas::Distance RoundedRect(float left, float top, float right, float bottom, float radius);
Canvas::Distance Circle(float cx, float cy, float radius);
Canvas::Distance Segment(float x0, float y0, float x1, float y1, float half_width);
Canvas::Distance Triangle(float x0, float y0, float x1, float y1, float x2, float y2);
Canvas::Distance Subtract(Canvas::Distance shape, Canvas::Distance hole);
