/*
 * Builds the game's asset files from the text art. make_assets reads the art folder and pairs the
 * resulting pictures with synthesised sounds. encode_assets turns them into named files: pictures
 * first in their order, then sounds, then a default score table. contact_sheet draws every picture
 * at double size, packed onto shelves, above a grid of game scenes composed from the same
 * pictures, so the whole set can be checked in one image.
 */
#include "assetgen.h"

#include <algorithm>
#include <string>

#include "synth.h"

namespace assetgen {

Assets make_assets(const std::string& art_dir) {
  const ArtBook art = read_art(art_dir);
  return {make_pictures(art), make_sounds()};
}

std::vector<OutputFile> encode_assets(const Assets& a) {
  std::vector<OutputFile> out;
  for (const auto& p : a.pictures) {
    // Only names longer than four characters that end in exactly ".gif" are GIF-encoded; every
    // other picture becomes a PNG.
    const bool gif = p.name.size() > 4 && p.name.substr(p.name.size() - 4) == ".gif";
    out.push_back({p.name, gif ? encode_gif(p.canvas) : encode_png(p.canvas)});
  }
  for (const auto& s : a.sounds) out.push_back({s.name, encode_wav(s.samples, kRate)});
  out.push_back({"score.txt", default_scores()});
  return out;
}

// Ten lines with scores from 1000 down to 100 in steps of 100, each written as a space, the
// number, a space and CR LF.
Bytes default_scores() {
  std::string s;
  for (int i = 1; i <= 10; ++i) s += " " + std::to_string(1100 - 100 * i) + " \r\n";
  return Bytes(s.begin(), s.end());
}

namespace {

// Returns the first picture with that name. When no picture has it, the first picture of all is
// returned instead, so a scene still draws something.
const PictureFile& find(const Assets& a, const std::string& name) {
  for (const auto& p : a.pictures)
    if (p.name == name) return p;
  return a.pictures.front();
}

// A game screen (320 by 300, black) with stars, for the composed views.
Canvas screen_with_stars(int seed) {
  // Each star takes three linear congruential steps: one for x, one for y and one for a colour
  // from 1 to 15, each using the bits above the lowest 8. Equal seeds give equal star fields, and
  // a later star at the same spot overwrites an earlier one.
  Canvas s(320, 300);
  uint32_t r = static_cast<uint32_t>(seed);
  for (int i = 0; i < 100; ++i) {
    r = r * 1664525u + 1013904223u;
    const int x = static_cast<int>((r >> 8) % 320);
    r = r * 1664525u + 1013904223u;
    const int y = static_cast<int>((r >> 8) % 300);
    r = r * 1664525u + 1013904223u;
    s.set(x, y, 1 + static_cast<int>((r >> 8) % 15));
  }
  return s;
}

void draw(Canvas& s, const PictureFile& p, int x, int y) { s.blit(p.canvas, x, y, p.keyed ? 0 : -1); }

std::vector<Canvas> scenes(const Assets& a) {
  std::vector<Canvas> out;
  // Stage 2: the mothership over a coloured formation.
  {
    Canvas s = screen_with_stars(1);
    draw(s, find(a, "tresgrosboss.png"), 80, 1);
    draw(s, find(a, "reacteurc.png"), 150, 65);
    const char* colors[4] = {"alienbleu.png", "alienvert.png", "alienrouge.png", "alienjaune.png"};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 12; ++k) draw(s, find(a, colors[(r * 5 + k * 3) % 4]), 20 * k + 20, 140 + 20 * r);
    draw(s, find(a, "explo3.gif"), 90, 150);
    draw(s, find(a, "tiren.gif"), 104, 229);
    for (int i = 0; i < 5; ++i) draw(s, find(a, "bouletteverte.png"), 140 + i * 9, 110 + i * 12);
    draw(s, find(a, "riduva.gif"), 160, 270);
    draw(s, find(a, "tir.gif"), 166, 240);
    out.push_back(s);
  }
  // Stage 4: armoured aliens, the saucer, and stage 3's big aliens.
  {
    Canvas s = screen_with_stars(2);
    draw(s, find(a, "ovni.png"), 40, 20);
    const char* kinds[6] = {"alien.gif", "alien2.gif", "aliend.gif", "alieng.gif", "alienc.gif", "alien.gif"};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 9; ++k) draw(s, find(a, kinds[(r + k) % 6]), 20 * k, 40 + 20 * r);
    draw(s, find(a, "grosalien.png"), 80, 160);
    draw(s, find(a, "grosalien2.png"), 160, 160);
    draw(s, find(a, "tirenhead.png"), 80 + 14, 160 + 23 + 20);
    draw(s, find(a, "riduva2.gif"), 160, 270);
    out.push_back(s);
  }
  // Stage 7: the final boss behind its barrier.
  {
    Canvas s = screen_with_stars(3);
    const int X = 42, Y = 20;
    draw(s, find(a, "bossfinal.png"), X, Y);
    // Four barrier copies 5 pixels apart, drawn from layer 3 (lowest on screen) up to layer 0.
    for (int layer = 3; layer >= 0; --layer) draw(s, find(a, "barriere.png"), X + 98, Y + 85 + 5 * layer);
    for (int i = 0; i < 6; ++i)
      draw(s, find(a, i % 2 ? "boulette.png" : "boulette2.png"), X + 120 - 30 + i * 12, Y + 130 + i * 8);
    draw(s, find(a, "riduva.gif"), 160, 270);
    out.push_back(s);
  }
  // The landing: the moon, the pad, the ship.
  {
    Canvas s = screen_with_stars(4);
    draw(s, find(a, "moon.png"), 0, 195);
    draw(s, find(a, "base.png"), 150, 284);
    draw(s, find(a, "riduva.gif"), 165, 270);
    draw(s, find(a, "explo4.gif"), 40, 240);
    out.push_back(s);
  }
  // The title page (after its scroll), the hall of fame and the story page.
  {
    Canvas s = screen_with_stars(5);
    draw(s, find(a, "drzorvavalkore.png"), 17, 29);
    out.push_back(s);
  }
  {
    Canvas s = screen_with_stars(6);
    draw(s, find(a, "quorvel studio.png"), 40, 80);
    draw(s, find(a, "dr.png"), 210, 190);
    out.push_back(s);
  }
  {
    Canvas s = screen_with_stars(7);
    draw(s, find(a, "dr.png"), 10, 190);
    draw(s, find(a, "drwin.png"), 112, 170);
    out.push_back(s);
  }
  return out;
}

}  // namespace

Canvas contact_sheet(const Assets& a) {
  // Shelf layout of the doubled pictures, 4 pixels apart, in loading order.
  const int width = 1340, pad = 6;
  struct Place {
    int x, y;
  };
  std::vector<Place> places;
  // Shelf packing: pictures go left to right, and when one would pass width minus pad, a new shelf
  // starts below the tallest picture of the current one. E.g. pictures 30 and 40 wide (60 and 80
  // doubled) land at x 6 and x 72.
  int x = pad, y = pad, shelf = 0;
  for (const auto& p : a.pictures) {
    const int w = p.canvas.w * 2, h = p.canvas.h * 2;
    if (x + w + pad > width) {
      x = pad;
      y += shelf + pad;
      shelf = 0;
    }
    places.push_back({x, y});
    x += w + pad;
    shelf = std::max(shelf, h);
  }
  const int pictures_bottom = y + shelf + pad;
  const auto views = scenes(a);
  const int per_row = 4;
  // Scenes go four to a row, each 320 by 300 with pad between them. rows rounds up, so the 7
  // scenes take 2 rows.
  const int rows = (static_cast<int>(views.size()) + per_row - 1) / per_row;
  Canvas sheet(width, pictures_bottom + rows * (300 + pad) + pad, 17);
  for (size_t i = 0; i < a.pictures.size(); ++i) {
    const auto& p = a.pictures[i];
    const Place at = places[i];
    // A one-pixel frame of index 13 surrounds each doubled picture on the sheet's background of
    // 17.
    sheet.fill_rect(at.x - 1, at.y - 1, p.canvas.w * 2 + 2, p.canvas.h * 2 + 2, 13);
    for (int j = 0; j < p.canvas.h * 2; ++j)
      for (int k = 0; k < p.canvas.w * 2; ++k) {
        int c = p.canvas.at(k / 2, j / 2);
        // Colour-0 pixels of keyed pictures become an 8 by 8 checker of 19 and 21, measured in
        // sheet pixels, so transparent areas stand apart from black ones.
        if (c == 0 && p.keyed) c = ((k / 8 + j / 8) % 2) ? 19 : 21;
        sheet.set(at.x + k, at.y + j, c);
      }
  }
  for (size_t i = 0; i < views.size(); ++i) {
    const int vx = pad + static_cast<int>(i % per_row) * (320 + pad);
    const int vy = pictures_bottom + static_cast<int>(i / per_row) * (300 + pad);
    // Scenes start below the last shelf, in columns 326 pixels apart.
    sheet.blit(views[i], vx, vy, -1);
  }
  return sheet;
}

}  // namespace assetgen
