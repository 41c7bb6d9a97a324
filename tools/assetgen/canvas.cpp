/*
 * Drawing operations on a Canvas grid. Every write goes through set, which silently drops pixels
 * outside the grid, so shapes may hang past any edge and are simply clipped. Filled shapes test
 * pixel centres (x + 0.5) against the exact outline. outline and colors read the whole grid, and
 * scaled builds a new canvas by nearest-pixel lookup.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

void Canvas::fill_rect(int x, int y, int width, int height, int c) {
  for (int j = y; j < y + height; ++j)
    for (int i = x; i < x + width; ++i) set(i, j, c);
}

void Canvas::fill_ellipse(double cx, double cy, double rx, double ry, int c) {
  if (rx <= 0 || ry <= 0) return;
  // The bounding box is rounded outward so every pixel whose centre could fall inside is tested.
  const int x0 = static_cast<int>(std::floor(cx - rx)), x1 = static_cast<int>(std::ceil(cx + rx));
  const int y0 = static_cast<int>(std::floor(cy - ry)), y1 = static_cast<int>(std::ceil(cy + ry));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      // Tests the pixel centre; with cx = 2 and rx = 1, pixels 1 and 2 have dx = -0.5 and 0.5 and
      // are drawn, while pixel 3 (dx = 1.5) is not, giving a two-pixel span centred between them.
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) set(x, y, c);
    }
}

// Bresenham's integer line with one combined error and dy kept negative, so both endpoints are
// drawn; (0,0) to (3,1) sets (0,0), (1,0), (2,1), (3,1).
void Canvas::line(int x0, int y0, int x1, int y1, int c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    set(x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void Canvas::fill_polygon(const std::vector<std::pair<double, double>>& pts, int c) {
  if (pts.size() < 3) return;
  // Every canvas row is scanned, so the polygon is clipped to the canvas height.
  for (int y = 0; y < h; ++y) {
    const double py = y + 0.5;
    std::vector<double> xs;
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto [ax, ay] = pts[i];
      const auto [bx, by] = pts[(i + 1) % pts.size()];
      // The half-open test counts a vertex on the row once and never takes a horizontal edge, so
      // by - ay is never zero in the division.
      if ((ay <= py && by > py) || (by <= py && ay > py))
        xs.push_back(ax + (py - ay) * (bx - ax) / (by - ay));
    }
    std::sort(xs.begin(), xs.end());
    // Sorted crossings fill in pairs; an odd last crossing stays unpaired and fills nothing.
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      for (int x = 0; x < w; ++x)
        if (x + 0.5 >= xs[i] && x + 0.5 < xs[i + 1]) set(x, y, c);
  }
}

void Canvas::blit(const Canvas& src, int x, int y, int skip) {
  for (int j = 0; j < src.h; ++j)
    for (int i = 0; i < src.w; ++i) {
      const int c = src.at(i, j);
      // With the default skip of 0, black source pixels leave the destination untouched; -1
      // matches no uint8_t value, so everything is copied.
      if (c != skip) set(x + i, y + j, c);
    }
}

void Canvas::outline(int c, bool diagonal) {
  // Neighbours are read from the unchanged original, so the new outline pixels never count as
  // filled and the ring stays one pixel thick.
  Canvas out = *this;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (at(x, y) != 0) continue;
      bool touch = false;
      for (int dy = -1; dy <= 1 && !touch; ++dy)
        for (int dx = -1; dx <= 1 && !touch; ++dx) {
          if ((dx == 0 && dy == 0) || (!diagonal && dx != 0 && dy != 0)) continue;
          if (inside(x + dx, y + dy) && at(x + dx, y + dy) != 0) touch = true;
        }
      if (touch) out.set(x, y, c);
    }
  px = std::move(out.px);
}

void Canvas::mirror_left_to_right() {
  // On an odd width, the middle column stays as it is.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) set(w - 1 - x, y, at(x, y));
}

void Canvas::recolor(int a, int b) {
  for (auto& p : px)
    if (p == a) p = static_cast<uint8_t>(b);
}

std::vector<int> Canvas::colors() const {
  bool used[256] = {};
  // Pixel values are uint8_t, so every value is a valid index into the 256 flags.
  for (auto p : px) used[p] = true;
  std::vector<int> out;
  for (int i = 0; i < 256; ++i)
    if (used[i]) out.push_back(i);
  return out;
}

// A 2 by 1 canvas with s = 3 becomes 6 by 3, and output column 4 reads source column 1.
Canvas scaled(const Canvas& c, int s) {
  Canvas out(c.w * s, c.h * s);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) out.set(x, y, c.at(x / s, y / s));
  return out;
}

}  // namespace assetgen
