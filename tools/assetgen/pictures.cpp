#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "game/state/assets.h"
#include "vga.h"

namespace assetgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// 4 x 4 ordered dither: the threshold of a pixel, in [0, 1).
double bayer(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// A colour from a ramp at position t in [0, 1], dithered between its steps.
int ramp(const std::vector<int>& colors, double t, int x, int y) {
  t = std::clamp(t, 0.0, 1.0) * (colors.size() - 1);
  const int i = static_cast<int>(t);
  if (i >= static_cast<int>(colors.size()) - 1) return colors.back();
  return (t - i) > bayer(x, y) ? colors[static_cast<size_t>(i) + 1] : colors[static_cast<size_t>(i)];
}

// A fixed pseudo-random value in [0, 1) for a point.
double hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xffffff) / 16777216.0;
}

// Smooth value noise on a grid of `cell` pixels.
double noise(double x, double y, double cell, int seed) {
  const double gx = x / cell, gy = y / cell;
  const int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
  const double fx = gx - ix, fy = gy - iy;
  auto s = [](double t) { return t * t * (3 - 2 * t); };
  const double a = hash(ix, iy, seed), b = hash(ix + 1, iy, seed);
  const double c = hash(ix, iy + 1, seed), d = hash(ix + 1, iy + 1, seed);
  return (a + (b - a) * s(fx)) + ((c + (d - c) * s(fx)) - (a + (b - a) * s(fx))) * s(fy);
}

const Canvas& glyph(const ArtBook& art, char ch) {
  const auto it = art.find(std::string("letter-") + ch);
  if (it == art.end()) throw std::runtime_error(std::string("no letter ") + ch + " in the font");
  return it->second;
}

// A word of the block font as a mask (1 = ink), each font pixel sx by sy.
Canvas word_mask(const ArtBook& art, const std::string& word, int sx, int sy, int gap) {
  const int n = static_cast<int>(word.size());
  Canvas m(n * 7 * sx + (n - 1) * gap, 9 * sy);
  for (int i = 0; i < n; ++i) {
    const Canvas& g = glyph(art, word[static_cast<size_t>(i)]);
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        if (g.at(x, y)) m.fill_rect(i * (7 * sx + gap) + x * sx, y * sy, sx, sy, 1);
  }
  return m;
}

// Stamps `mask` at (ox, oy), each ink pixel coloured by `paint(x, y)` (local to the mask).
template <class F>
void stamp(Canvas& c, const Canvas& mask, int ox, int oy, F paint) {
  for (int y = 0; y < mask.h; ++y)
    for (int x = 0; x < mask.w; ++x)
      if (mask.at(x, y)) c.set(ox + x, oy + y, paint(x, y));
}

}  // namespace

Canvas draw_title(const ArtBook& art) {
  // "VALKORE" in tall block letters: a sunset gradient cut by thin slits,
  // an extruded edge below right, a dark outline, over a thin horizon line,
  // with a glint on two letters.
  const int sx = 5, sy = 8, depth = 4;
  const Canvas mask = word_mask(art, "VALKORE", sx, sy, 5);
  Canvas c(mask.w + depth + 2, mask.h + depth + 14);
  const int ox = 1, oy = 1;
  const std::vector<int> side = {106, 107, 108, 5};
  for (int d = depth; d >= 1; --d)
    stamp(c, mask, ox + d, oy + d, [&](int, int) { return side[static_cast<size_t>(d - 1)]; });
  const std::vector<int> face = {15, 14, 44, 43, 42, 41, 40, 12};
  stamp(c, mask, ox, oy, [&](int x, int y) {
    const double t = static_cast<double>(y) / mask.h;
    // Slits across the lower half of the letters, wider toward the bottom.
    if ((t >= 0.57 && t < 0.585) || (t >= 0.72 && t < 0.745) || (t >= 0.86 && t < 0.895)) return 0;
    return ramp(face, t * 1.05, x, y);
  });
  // A bright rim on the top-left edges of the faces.
  for (int y = 0; y < mask.h / 2; ++y)
    for (int x = 0; x < mask.w; ++x)
      if (mask.at(x, y) && (!mask.at(x - 1, y) || !mask.at(x, y - 1))) c.set(ox + x, oy + y, 15);
  c.outline(104, true);
  // Glints: four-pointed sparkles on the corners of the A and the E.
  for (const auto& [gx, gy] : {std::pair{ox + 52, oy + 3}, std::pair{ox + 277, oy + 2}}) {
    for (int k = -4; k <= 4; ++k) {
      const int col = std::abs(k) <= 1 ? 15 : (std::abs(k) <= 2 ? 11 : 54);
      c.set(gx + k, gy, col);
      c.set(gx, gy + k, col);
    }
  }
  // The horizon: a thin line brightest in the middle.
  const int hy = c.h - 6;
  for (int x = 4; x < c.w - 4; ++x) {
    const double t = 1.0 - std::abs(x - c.w / 2.0) / (c.w / 2.0 - 4);
    c.set(x, hy, ramp({1, 9, 11, 15}, t * 1.2, x, hy));
    if (t > 0.35) c.set(x, hy + 1, ramp({1, 1, 9, 11}, t, x, hy + 1));
  }
  return c;
}

Canvas draw_studio_logo(const ArtBook& art) {
  // A ring that is a Q, a star inside it, the studio's name below.
  Canvas c(150, 142);
  const double cx = 75, cy = 50;
  const std::vector<int> ring = {15, 11, 53, 54, 9, 32, 1};
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 150; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r >= 34 && r <= 45) c.set(x, y, ramp(ring, (dy + 45) / 90 + (r - 34) / 40, x, y));
    }
  // The tail of the Q.
  for (int i = 0; i < 26; ++i)
    for (int w = -5; w <= 5; ++w) {
      const int x = 98 + i + (w > 0 ? w : 0), y = 74 + i + (w < 0 ? -w : 0);
      c.set(x, y, ramp(ring, 0.55 + i / 40.0, x, y));
    }
  // A four-pointed star in the ring.
  for (int y = 20; y < 81; ++y)
    for (int x = 45; x < 106; ++x) {
      const double dx = std::abs(x + 0.5 - cx), dy = std::abs(y + 0.5 - cy);
      const double f = std::pow(dx / 24, 0.5) + std::pow(dy / 24, 0.5);
      if (f < 1.0) c.set(x, y, ramp({15, 15, 14, 43, 42}, f, x, y));
    }
  c.outline(104, true);
  // QUORVEL, large, white over light blue; STUDIO, small, between two lines.
  const Canvas big = word_mask(art, "QUORVEL", 2, 2, 3);
  Canvas text(150, 42);
  stamp(text, big, (150 - big.w) / 2, 1, [&](int x, int y) {
    return ramp({15, 15, 11, 54}, y / 18.0, x, y);
  });
  const Canvas small = word_mask(art, "STUDIO", 1, 1, 4);
  stamp(text, small, (150 - small.w) / 2, 28, [](int, int) { return 11; });
  for (int x = 10; x < (150 - small.w) / 2 - 6; ++x) text.set(x, 32, 54);
  for (int x = (150 + small.w) / 2 + 6; x < 140; ++x) text.set(x, 32, 54);
  text.outline(104, true);
  c.blit(text, 0, 100);
  return c;
}

Canvas draw_moon() {
  // The ground of the take-off and the landing, seen from low above: far
  // mountains, hills, a cratered plain flat toward the front; the Earth in
  // the black sky.
  Canvas c(320, 105);
  auto far = [](int x) {
    return 38 + 9 * std::sin(x * 0.031 + 1) + 6 * std::sin(x * 0.083 + 2) + 3 * std::sin(x * 0.21);
  };
  auto mid = [](int x) { return 62 + 5 * std::sin(x * 0.045) + 3 * std::sin(x * 0.13 + 1); };
  auto plain = [](int x) { return 79 + 2 * std::sin(x * 0.05); };
  for (int x = 0; x < 320; ++x) {
    const int yf = static_cast<int>(far(x)), ym = static_cast<int>(mid(x)), yp = static_cast<int>(plain(x));
    for (int y = yf; y < 105; ++y) {
      int col;
      if (y < ym)
        col = ramp({22, 21, 20}, (y - yf) / 30.0, x, y);
      else if (y < yp)
        col = ramp({24, 23, 22}, (y - ym) / 20.0, x, y);
      else
        col = ramp({23, 24, 25, 26}, (y - yp) / 26.0, x, y);
      // Grit.
      if (hash(x, y, 7) > 0.93) col = col - 1;
      c.set(x, y, col);
    }
    c.set(x, yf, 25);
    c.set(x, ym, 27);
    c.set(x, ym + 1, 26);
    c.set(x, yp, 27);
  }
  // Craters: a dark bowl, its far rim in shadow, its near rim lit.
  struct Crater {
    double x, y, rx, ry;
  };
  const Crater craters[] = {{30, 50, 9, 4},   {118, 45, 6, 2.5}, {205, 52, 10, 4}, {290, 48, 7, 3},
                            {60, 70, 8, 3},   {160, 68, 12, 4},  {250, 71, 9, 3},  {14, 88, 10, 3.5},
                            {75, 86, 6, 2.2}, {300, 92, 12, 4},  {190, 84, 7, 2.5}};
  for (const Crater& k : craters) {
    c.fill_ellipse(k.x, k.y + 0.6, k.rx + 1, k.ry + 0.8, 28);
    c.fill_ellipse(k.x, k.y, k.rx, k.ry, 21);
    c.fill_ellipse(k.x + 0.5, k.y + k.ry * 0.35, k.rx * 0.8, k.ry * 0.6, 22);
  }
  // Pebbles on the plain.
  for (int i = 0; i < 40; ++i) {
    const int x = static_cast<int>(hash(i, 1, 3) * 320), y = 82 + static_cast<int>(hash(i, 2, 3) * 22);
    c.set(x, y, 28);
    c.set(x + 1, y, 27);
    c.set(x, y + 1, 21);
    c.set(x + 1, y + 1, 21);
  }
  // The Earth, lit from the left.
  const double ex = 272, ey = 14, er = 10;
  for (int y = 0; y < 30; ++y)
    for (int x = 255; x < 290; ++x) {
      const double dx = (x + 0.5 - ex) / er, dy = (y + 0.5 - ey) / er;
      if (dx * dx + dy * dy > 1) continue;
      const bool land = noise(x, y, 4, 11) > 0.58;
      const bool cloud = noise(x, y * 2, 3, 12) > 0.72;
      int col = cloud ? 15 : (land ? 10 : 9);
      const double lit = -dx * 0.7 - dy * 0.3 + 0.35;
      if (lit < bayer(x, y) - 0.2) col = cloud ? 7 : (land ? 2 : 1);
      c.set(x, y, col);
    }
  return c;
}

Canvas draw_explosion(int frame) {
  // A burst that grows over the first three frames and fades over the last
  // two; sparks fly out from the middle.
  Canvas c(31, 31);
  const double cx = 15.5, cy = 15.5;
  static const double radius[6] = {0, 5.5, 9.5, 13.5, 15, 15.5};
  static const double hole[6] = {2, 2, 0.82, 0.62, 0.45, 0.3};  // noise above this is empty
  const std::vector<std::vector<int>> ramps = {
      {},
      {15, 15, 14, 44},
      {15, 14, 44, 43, 42},
      {14, 43, 42, 41, 40, 4},
      {42, 40, 4, 112, 184},
      {40, 4, 112, 21, 19},
  };
  const double r0 = radius[frame];
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 31; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double ang = std::atan2(dy, dx);
      const double rim = r0 * (0.85 + 0.15 * std::sin(ang * 7 + 1.3) * std::sin(ang * 3 + 0.4));
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r > rim) continue;
      const double n = noise(x, y, 3.5, 21);
      if (n > hole[frame]) continue;
      // Late frames burn out from the middle.
      if (frame >= 4 && r < r0 * (frame == 4 ? 0.3 : 0.5) && n > 0.2) continue;
      c.set(x, y, ramp(ramps[static_cast<size_t>(frame)], r / rim * 0.8 + n * 0.3, x, y));
    }
  // Sparks: fixed directions and speeds, further out each frame.
  static const int spark_color[6] = {0, 15, 14, 43, 40, 4};
  for (int i = 0; i < 14; ++i) {
    const double ang = i * 2 * kPi / 14 + hash(i, 0, 5) * 0.4;
    const double speed = 0.55 + hash(i, 1, 5) * 0.45;
    const double d = speed * (4 + frame * 2.8);
    const int x = static_cast<int>(std::floor(cx + std::cos(ang) * d));
    const int y = static_cast<int>(std::floor(cy + std::sin(ang) * d));
    if (frame == 1 && i % 2) continue;
    c.set(x, y, spark_color[frame]);
    if (frame <= 3)
      c.set(x - static_cast<int>(std::round(std::cos(ang))), y - static_cast<int>(std::round(std::sin(ang))),
            spark_color[frame + 1]);
  }
  return c;
}

namespace {

// A reactor in its 11 by 11 socket: live (pulsing with the frame) or burnt out.
// The burnt one is also the overlay drawn over a destroyed reactor, so both
// share the socket's frame.
void draw_reactor(Canvas& c, int x0, int y0, int state) {
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 11; ++x) {
      const bool edge = x == 0 || y == 0 || x == 10 || y == 10;
      const bool corner = (x == 0 || x == 10) && (y == 0 || y == 10);
      c.set(x0 + x, y0 + y, corner ? 20 : edge ? (x + y < 10 ? 27 : 21) : 18);
    }
  const double cx = 5.5, cy = 5.5;
  for (int y = 1; y < 10; ++y)
    for (int x = 1; x < 10; ++x) {
      const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (r > 4.4) continue;
      int col;
      if (state == 0) {
        // Burnt out: black, cracked, with a dying ember.
        col = 0;
        if (r > 3.6) col = 19;
        if ((x == 3 && y >= 3 && y <= 5) || (y == 7 && x >= 5 && x <= 7) || (x == 7 && y == 3)) col = 20;
        if (x == 6 && y == 4) col = 112;
      } else {
        const double pulse = state == 1 ? 0 : 0.18;
        col = ramp({15, 14, 44, 42, 40, 4}, r / 4.4 - pulse, x, y);
      }
      c.set(x0 + x, y0 + y, col);
    }
}

}  // namespace

Canvas draw_reactor_overlay() {
  Canvas c(11, 11);
  draw_reactor(c, 0, 0, 0);
  return c;
}

Canvas draw_mothership(int frame) {
  // A battle station seen from below: a long hull with a reactor pod at each
  // wing tip, a glass dome on top, and under the middle the centre reactor
  // and the cannon the bursts come from (the bullets start at (74, 85)).
  // The reactors sit where the game tests them: left (1, 33), centre
  // (70, 64), right (139, 34), 11 by 11 each.
  Canvas c(151, 106);
  // Metal going violet in the shadows.
  const std::vector<int> hull = {29, 28, 26, 24, 130, 106};
  auto shade = [&](Canvas& m, int top, int bottom) {
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x)
        if (m.at(x, y) == 1) m.set(x, y, ramp(hull, static_cast<double>(y - top) / (bottom - top), x, y));
  };
  Canvas m(151, 106);
  // Wings, tapering toward the pods.
  m.fill_polygon({{8, 33}, {45, 22}, {106, 22}, {143, 33}, {143, 46}, {106, 55}, {45, 55}, {8, 46}}, 1);
  // Wing-tip pods around the side reactors.
  m.fill_rect(0, 31, 14, 15, 1);
  m.fill_rect(137, 32, 14, 15, 1);
  // The upper body and dome base.
  m.fill_ellipse(75.5, 30, 31, 20, 1);
  // The lower body.
  m.fill_polygon({{48, 48}, {103, 48}, {92, 92}, {59, 92}}, 1);
  // Spines under the wings and the body.
  for (int sx : {24, 40, 111, 127}) m.fill_polygon({{sx - 2.0, 50}, {sx + 3.0, 50}, {sx + 0.5, 66}}, 1);
  for (int sx : {58, 66, 85, 93}) m.fill_polygon({{sx - 2.0, 88}, {sx + 3.0, 88}, {sx + 0.5, 105}}, 1);
  shade(m, 10, 95);
  m.outline(18, true);
  c.blit(m, 0, 0);
  // A violet band along the wings' leading edges, panel seams below it.
  for (int x = 9; x < 143; ++x) {
    for (int y = 20; y < 40; ++y)
      if (c.at(x, y) != 0 && c.at(x, y) != 18 && c.at(x, y - 1) == 18 && (x < 46 || x > 105)) {
        // The band's light runs along it with the frame.
        const bool lit = ((x / 6) + frame) % 2 == 0;
        c.set(x, y, lit ? 82 : 58);
        c.set(x, y + 1, lit ? 58 : 34);
        c.set(x, y + 2, 106);
        break;
      }
    if (c.at(x, 39)) c.set(x, 39, 130);
    if (c.at(x, 47) && (x < 48 || x > 103)) c.set(x, 47, 106);
  }
  for (int x : {30, 50, 101, 121}) c.line(x, 25, x, 52, 21);
  // The dome: blue glass with a glint.
  for (int y = 0; y < 30; ++y)
    for (int x = 55; x < 97; ++x) {
      const double dx = (x + 0.5 - 75.5) / 18, dy = (y + 0.5 - 22) / 14;
      if (dx * dx + dy * dy <= 1 && y < 24)
        c.set(x, y, ramp({11, 54, 9, 32, 1, 104}, (dx * 0.4 + dy * 0.6 + 1) / 2, x, y));
    }
  c.line(63, 14, 68, 10, 15);
  c.line(64, 15, 69, 11, 11);
  for (int x = 57; x < 95; ++x) c.set(x, 24, 27);
  c.set(75, 7, 15);
  c.line(75, 0, 75, 7, 26);
  c.set(75, 0, frame == 1 ? 12 : 40);
  // Windows along the hull, lit in turn with the frame.
  for (int i = 0; i < 20; ++i) {
    const int x = 16 + i * 6 + (i >= 10 ? 4 : 0);
    if (x > 60 && x < 91) continue;
    const bool on = (i + frame) % 2 == 0;
    c.set(x, 43, on ? 11 : 3);
    c.set(x + 1, 43, on ? 11 : 3);
  }
  // Running lights on the pods and the wings.
  c.set(6, 30, frame == 1 ? 12 : 4);
  c.set(144, 31, frame == 1 ? 4 : 12);
  c.set(24, 66, frame == 1 ? 10 : 2);
  c.set(127, 66, frame == 1 ? 2 : 10);
  // The cannon mouth under the centre reactor.
  c.fill_rect(69, 80, 13, 12, 18);
  c.fill_rect(70, 81, 11, 10, 19);
  c.fill_ellipse(75.5, 86, 4.5, 4, frame == 1 ? 4 : 40);
  c.fill_ellipse(75.5, 86, 2.5, 2.2, frame == 1 ? 40 : 12);
  // The reactors.
  draw_reactor(c, 1, 33, frame);
  draw_reactor(c, 70, 64, frame);
  draw_reactor(c, 139, 34, frame);
  return c;
}

namespace {

// Mirrors a polygon about the boss's middle column.
std::vector<std::pair<double, double>> mirrored(const std::vector<std::pair<double, double>>& pts, double w) {
  std::vector<std::pair<double, double>> out;
  for (auto [x, y] : pts) out.push_back({w - x, y});
  return out;
}

// Fills a polygon with a ramp running from its top (t0) to its bottom (t1).
void shaded_polygon(Canvas& c, const std::vector<std::pair<double, double>>& pts,
                    const std::vector<int>& colors, double t0, double t1) {
  Canvas m(c.w, c.h);
  m.fill_polygon(pts, 1);
  double top = 1e9, bottom = -1e9;
  for (auto [x, y] : pts) top = std::min(top, y), bottom = std::max(bottom, y);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      if (m.at(x, y))
        c.set(x, y, ramp(colors, t0 + (t1 - t0) * (y - top) / std::max(1.0, bottom - top), x, y));
}

}  // namespace

Canvas draw_final_boss(int frame) {
  // A horned, skull-faced dreadnought with swept wings of four plates. Its
  // crystal core stands in an open chamber at (112..128, 45..74); below it
  // the barrier (four layers at (98, 85..100), 45 wide) closes the chamber's
  // mouth between two fangs; the bursts start at (120, 80).
  Canvas c(237, 107);
  const double W = 236;  // x of the mirror image of x 0
  const std::vector<int> armour = {12, 40, 4, 112, 184};
  // Four feathered plates a wing, each shorter than the one above it.
  const std::vector<std::vector<std::pair<double, double>>> plates = {
      {{98, 8}, {40, 2}, {0, 20}, {40, 23}, {94, 27}},
      {{94, 26}, {40, 24}, {12, 41}, {44, 42}, {90, 43}},
      {{90, 42}, {46, 44}, {26, 59}, {52, 58}, {87, 57}},
      {{87, 56}, {54, 60}, {42, 75}, {64, 74}, {85, 71}},
  };
  for (size_t i = 0; i < plates.size(); ++i) {
    const double t0 = i % 2 ? 0.3 : 0.1, t1 = t0 + 0.45;
    for (int side = 0; side < 2; ++side) {
      const auto pts = side == 0 ? plates[i] : mirrored(plates[i], W);
      shaded_polygon(c, pts, armour, t0, t1);
      // A dark seam along the plate's upper edge, lit just below.
      const auto [ax, ay] = pts[0];
      const auto [bx, by] = pts[1];
      const auto [tx, ty] = pts[2];
      c.line(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by), 184);
      c.line(static_cast<int>(bx), static_cast<int>(by), static_cast<int>(tx), static_cast<int>(ty), 184);
      // Light runs down the plates, every other plate lit with the frame.
      c.line(static_cast<int>(ax), static_cast<int>(ay) + 1, static_cast<int>(bx), static_cast<int>(by) + 1,
             static_cast<int>(i % 2) == frame - 1 ? 64 : 12);
    }
  }
  // Horns.
  shaded_polygon(c, {{92, 16}, {84, 4}, {80, 0}, {88, 2}, {100, 12}}, {29, 28, 26, 6}, 0, 1);
  shaded_polygon(c, mirrored({{92, 16}, {84, 4}, {80, 0}, {88, 2}, {100, 12}}, W), {29, 28, 26, 6}, 0, 1);
  // The head: lit from above.
  Canvas head(237, 107);
  head.fill_ellipse(118.5, 42, 40, 40, 1);
  for (int y = 0; y < 107; ++y)
    for (int x = 0; x < 237; ++x)
      if (head.at(x, y)) {
        const double dx = (x + 0.5 - 118.5) / 40, dy = (y + 0.5 - 42) / 40;
        const bool rim = !head.at(x - 1, y) || !head.at(x + 1, y) || !head.at(x, y - 1) || !head.at(x, y + 1);
        c.set(x, y, rim ? 184 : ramp(armour, 0.05 + 0.45 * (dy + 1) / 2 + 0.25 * std::abs(dx), x, y));
      }
  // Fangs on both sides of the barrier.
  const std::vector<std::pair<double, double>> fang = {{82, 66}, {99, 70}, {99, 106}, {93, 100}, {86, 82}};
  shaded_polygon(c, fang, {29, 28, 26, 24, 6}, 0, 1);
  shaded_polygon(c, mirrored(fang, W), {29, 28, 26, 24, 6}, 0, 1);
  // The chamber: a dark arch, open at the bottom, ribbed inside.
  Canvas hall(237, 107);
  hall.fill_ellipse(118.5, 47, 18.5, 12, 1);
  hall.fill_rect(100, 47, 37, 60, 1);
  for (int y = 0; y < 107; ++y)
    for (int x = 0; x < 237; ++x)
      if (hall.at(x, y)) {
        // Ribs on the walls, glowing in the second frame.
        const bool rib = y % 6 == 0 && (x < 106 || x > 130);
        c.set(x, y, rib ? (frame == 1 ? 20 : 3) : ((x < 104 || x > 132) ? 18 : 17));
      }
  // Outline everything.
  c.outline(176, true);
  // Brows over the eyes, and the eyes.
  const std::vector<std::pair<double, double>> brow = {{80, 24}, {106, 30}, {106, 33}, {82, 28}};
  shaded_polygon(c, brow, {43, 6}, 0, 1);
  shaded_polygon(c, mirrored(brow, W), {43, 6}, 0, 1);
  const std::vector<std::pair<double, double>> eye = {{84, 31}, {104, 35}, {102, 40}, {88, 37}};
  const std::vector<int> eye_glow =
      frame == 1 ? std::vector<int>{15, 14, 44, 42} : std::vector<int>{14, 44, 42, 40};
  shaded_polygon(c, eye, eye_glow, 0, 1);
  shaded_polygon(c, mirrored(eye, W), eye_glow, 0, 1);
  // Rivets along the head's rim.
  for (int i = 0; i < 9; ++i) {
    const double a = kPi * (0.15 + 0.7 * i / 8.0);
    c.set(static_cast<int>(118.5 - 36 * std::cos(a)), static_cast<int>(42 - 36 * std::sin(a)), 64);
  }
  // Gun pods at the wing tips, their muzzles lit in turn.
  for (int side = 0; side < 2; ++side) {
    const int x0 = side == 0 ? 4 : 217;
    c.fill_rect(x0, 20, 16, 16, 19);
    c.fill_rect(x0 + 1, 21, 14, 14, 24);
    c.fill_rect(x0 + 1, 21, 14, 2, 27);
    const bool lit = (side == 0) == (frame == 1);
    c.fill_rect(x0 + 4, 25, 8, 6, lit ? 14 : 4);
    c.fill_rect(x0 + 6, 26, 4, 4, lit ? 15 : 40);
  }
  // The core: a crystal of blue light in a dim halo, held by two clamps.
  for (int y = 40; y < 80; ++y)
    for (int x = 104; x < 137; ++x) {
      const double dx = std::abs(x + 0.5 - 120.5) / 8.0, dy = std::abs(y + 0.5 - 59.5) / 15.0;
      const double f = dx + dy;
      const double pulse = frame == 1 ? 0.0 : -0.2;
      if (f <= 1.0)
        c.set(x, y, ramp({15, 11, 54, 9, 32}, f + pulse, x, y));
      else if (f <= 1.35 && hash(x, y, 41) < (1.35 - f) * 2.2 + (frame == 1 ? 0 : 0.2))
        c.set(x, y, 1);
    }
  c.fill_rect(114, 42, 13, 3, 26);
  c.fill_rect(114, 75, 13, 3, 26);
  c.fill_rect(114, 42, 13, 1, 28);
  c.fill_rect(114, 75, 13, 1, 28);
  // The emitter the bursts leave from.
  c.fill_ellipse(120.5, 81.5, 5, 2.5, 20);
  c.fill_ellipse(120.5, 81.5, 3, 1.5, frame == 1 ? 13 : 36);
  return c;
}

namespace {

// The pictures drawn by code, by file name; every other picture of the
// game's table is the grid of art/ named after its file.
struct Drawn {
  std::string_view name;
  Canvas (*draw)(const ArtBook&);
};

constexpr Drawn kDrawn[] = {
    {"drzorvavalkore.png", draw_title},
    {"explo.gif", [](const ArtBook&) { return draw_explosion(1); }},
    {"explo2.gif", [](const ArtBook&) { return draw_explosion(2); }},
    {"explo3.gif", [](const ArtBook&) { return draw_explosion(3); }},
    {"explo4.gif", [](const ArtBook&) { return draw_explosion(4); }},
    {"explo5.gif", [](const ArtBook&) { return draw_explosion(5); }},
    {"bossfinal.png", [](const ArtBook&) { return draw_final_boss(1); }},
    {"bossfinal2.png", [](const ArtBook&) { return draw_final_boss(2); }},
    {"tresgrosboss.png", [](const ArtBook&) { return draw_mothership(1); }},
    {"tresgrosboss2.png", [](const ArtBook&) { return draw_mothership(2); }},
    {"reacteurg.png", [](const ArtBook&) { return draw_reactor_overlay(); }},
    {"reacteurc.png", [](const ArtBook&) { return draw_reactor_overlay(); }},
    {"reacteurd.png", [](const ArtBook&) { return draw_reactor_overlay(); }},
    {"moon.png", [](const ArtBook&) { return draw_moon(); }},
    {"quorvel studio.png", draw_studio_logo},
};

constexpr const Drawn* find_drawn(std::string_view name) {
  for (const Drawn& d : kDrawn)
    if (d.name == name) return &d;
  return nullptr;
}

constexpr bool in_table(std::string_view name) {
  for (const valkore::PictureEntry& e : valkore::kPictureFiles)
    if (e.file == name) return true;
  return false;
}

// Each drawing makes a picture of the table, and no two the same one.
constexpr bool drawings_match_the_table() {
  for (const Drawn& d : kDrawn)
    if (!in_table(d.name) || find_drawn(d.name) != &d) return false;
  return true;
}
static_assert(drawings_match_the_table(), "a drawn picture that game/state/assets.def does not list");

// The grids of art/ that are no picture: the letters the title is drawn with.
bool is_letter(const std::string& grid) { return grid.rfind("letter-", 0) == 0; }

}  // namespace

std::vector<PictureFile> make_pictures(const ArtBook& art) {
  std::vector<PictureFile> out;
  for (const valkore::PictureEntry& e : valkore::kPictureFiles) {
    const std::string name(e.file);
    const Drawn* d = find_drawn(e.file);
    const auto it = art.find(name);
    if (d && it != art.end()) throw std::runtime_error(name + " is drawn by code and has a grid in art/");
    if (!d && it == art.end()) throw std::runtime_error("no picture " + name + " in art/");
    out.push_back({name, d ? d->draw(art) : it->second, e.keyed});
  }
  for (const auto& [grid, canvas] : art)
    if (!is_letter(grid) && !in_table(grid))
      throw std::runtime_error("art/ holds " + grid + ", which the game loads under no name");
  // A colour that shares its entry with a lower index would load as that
  // index (black as 0, which the game does not draw).
  for (const auto& p : out)
    for (int c : p.canvas.colors())
      if (vga_canonical(c) != c)
        throw std::runtime_error(p.name + ": colour " + std::to_string(c) + " loads as " +
                                 std::to_string(vga_canonical(c)));
  return out;
}

}  // namespace assetgen
