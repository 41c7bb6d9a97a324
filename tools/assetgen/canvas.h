// A picture being made: a grid of VGA palette indices, 0 (black) where it is
// empty, with the few drawing shapes the code-drawn pictures are built from.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace assetgen {

struct Canvas {
  int w = 0, h = 0;
  std::vector<uint8_t> px;

  Canvas() = default;
  Canvas(int width, int height, uint8_t fill = 0)
      : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  uint8_t at(int x, int y) const { return inside(x, y) ? px[static_cast<size_t>(y) * w + x] : 0; }
  void set(int x, int y, int c) {
    if (inside(x, y)) px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(c);
  }

  void fill_rect(int x, int y, int width, int height, int c);
  // Ellipse with centre (cx, cy) and radii (rx, ry), in half-pixel steps so
  // that even-sized shapes can be centred between two pixels.
  void fill_ellipse(double cx, double cy, double rx, double ry, int c);
  void line(int x0, int y0, int x1, int y1, int c);
  // Filled polygon (even-odd rule, pixel centres).
  void fill_polygon(const std::vector<std::pair<double, double>>& pts, int c);
  // Copies another canvas onto this one; `skip` is not copied (-1: copy all).
  void blit(const Canvas& src, int x, int y, int skip = 0);
  // Draws colour c on every empty pixel that touches a filled one (4-neighbours,
  // or 8 with diagonal).
  void outline(int c, bool diagonal = false);
  // Mirrors the left half onto the right half.
  void mirror_left_to_right();
  // Replaces colour a by b.
  void recolor(int a, int b);
  // The colours used, in index order.
  std::vector<int> colors() const;
};

// An integer scale-up (each pixel becomes an s by s block).
Canvas scaled(const Canvas& c, int s);

}  // namespace assetgen
