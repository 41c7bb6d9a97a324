// fontconv: builds the 256 glyphs of code page 437 from 8x16 console fonts.
//
//   fontconv OUT.h FONT.psf [FONT.psf ...]
//
// Each font is an uncompressed PSF (version 1 or 2) with a Unicode table.
// For every code of code page 437 the tool looks up its Unicode code points
// (the first is the usual one, the others are stand-ins some fonts use) in
// the fonts in the order given and takes the first glyph found. Codes no
// font has are reported and the tool fails, except code 0, which is blank.
// The output is a C++ header defining kCp437Font[256][16], one byte a pixel
// row, the leftmost pixel in the high bit.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Glyph = std::array<uint8_t, 16>;

// Code page 437 -> Unicode: the usual code point first, then stand-ins.
const std::vector<std::vector<uint32_t>>& cp437() {
  static const std::vector<std::vector<uint32_t>> table = [] {
    std::vector<std::vector<uint32_t>> t(256);
    const uint32_t low[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                              0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                              0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                              0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    const uint32_t high[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
        0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
        0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
        0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
        0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
        0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
        0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
        0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    for (int c = 0; c < 32; ++c) t[c] = {low[c]};
    for (int c = 32; c < 127; ++c) t[c] = {static_cast<uint32_t>(c)};
    t[127] = {0x2302};
    for (int c = 128; c < 256; ++c) t[c] = {high[c - 128]};
    // Stand-ins some fonts use for the same shape.
    t[0x10].push_back(0x25B6);  // right-pointing triangle
    t[0x11].push_back(0x25C0);  // left-pointing triangle
    t[0xE1].push_back(0x03B2);  // sharp s / beta
    t[0xE4].push_back(0x2211);  // sigma / n-ary sum
    t[0xE6].push_back(0x03BC);  // micro / mu
    t[0xEA].push_back(0x2126);  // omega / ohm
    t[0xED].push_back(0x03D5);  // phi
    t[0xED].push_back(0x2205);
    t[0xEE].push_back(0x2208);  // epsilon / element of
    t[0xF9].push_back(0x22C5);  // bullet operator / dot operator
    t[0xFF].push_back(0x0020);  // no-break space / space
    return t;
  }();
  return table;
}

struct Font {
  std::string path;
  // By code point. A font's table often lists look-alikes after a glyph's
  // own code point (a single-line box piece standing in for a double one);
  // `own` holds only the first code point of each glyph.
  std::map<uint32_t, Glyph> own;
  std::map<uint32_t, Glyph> glyphs;
};

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

bool fail(const std::string& path, const char* what) {
  std::fprintf(stderr, "fontconv: %s: %s\n", path.c_str(), what);
  return false;
}

// Reads one UTF-8 code point at d[i], advancing i; 0xFFFFFFFF when malformed.
uint32_t utf8(const std::vector<uint8_t>& d, size_t& i, size_t end) {
  const uint8_t b = d[i++];
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0) return 0xFFFFFFFF;
  uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= end || (d[i] & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (d[i++] & 0x3F);
  }
  return cp;
}

void add(Font& font, uint32_t cp, const Glyph& glyph, bool first) {
  if (first) font.own.emplace(cp, glyph);
  font.glyphs.emplace(cp, glyph);
}

bool load(const std::string& path, Font& font) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path, "cannot be read");
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  font.path = path;
  size_t count = 0, size = 0, glyph_at = 0;
  bool has_table = false, psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    count = (d[2] & 0x01) ? 512 : 256;
    has_table = (d[2] & 0x06) != 0;
    size = d[3];
    glyph_at = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
    psf2 = true;
    glyph_at = le32(d, 8);
    has_table = (le32(d, 12) & 1) != 0;
    count = le32(d, 16);
    size = le32(d, 20);
    if (le32(d, 24) != 16 || le32(d, 28) != 8) return fail(path, "not an 8x16 font");
  } else {
    return fail(path, "not a PSF font");
  }
  if (size != 16) return fail(path, "not an 8x16 font");
  if (!has_table) return fail(path, "has no Unicode table");
  size_t at = glyph_at + count * size;
  if (d.size() < at) return fail(path, "is cut short");
  for (size_t g = 0; g < count; ++g) {
    Glyph glyph;
    for (size_t r = 0; r < 16; ++r) glyph[r] = d[glyph_at + g * size + r];
    bool in_sequence = false;  // combining sequences name no single code point
    bool first = true;
    if (psf2) {
      while (at < d.size() && d[at] != 0xFF) {
        if (d[at] == 0xFE) {
          in_sequence = true;
          ++at;
          continue;
        }
        const uint32_t cp = utf8(d, at, d.size());
        if (cp == 0xFFFFFFFF) return fail(path, "has a bad Unicode table");
        if (!in_sequence) add(font, cp, glyph, first);
        first = false;
      }
      ++at;
    } else {
      for (;;) {
        if (at + 2 > d.size()) return fail(path, "has a bad Unicode table");
        const uint32_t u = d[at] | (d[at + 1] << 8);
        at += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) {
          in_sequence = true;
          continue;
        }
        if (!in_sequence) add(font, u, glyph, first);
        first = false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fontconv OUT.h FONT.psf [FONT.psf ...]\n");
    return 2;
  }
  std::vector<Font> fonts(static_cast<size_t>(argc - 2));
  for (int i = 2; i < argc; ++i)
    if (!load(argv[i], fonts[static_cast<size_t>(i - 2)])) return 1;

  std::array<Glyph, 256> out{};
  int missing = 0;
  for (int c = 0; c < 256; ++c) {
    // A glyph that is a font's own for the code point wins over a look-alike;
    // then the usual code point over its stand-ins, then the fonts in order.
    bool found = false;
    for (int pass = 0; pass < 2 && !found; ++pass) {
      for (uint32_t cp : cp437()[static_cast<size_t>(c)]) {
        for (const Font& f : fonts) {
          const auto& map = pass == 0 ? f.own : f.glyphs;
          auto it = map.find(cp);
          if (it != map.end()) {
            out[static_cast<size_t>(c)] = it->second;
            found = true;
            break;
          }
        }
        if (found) break;
      }
    }
    if (!found && c != 0) {
      std::fprintf(stderr, "fontconv: no font has code %d (U+%04X)\n", c, cp437()[static_cast<size_t>(c)][0]);
      ++missing;
    }
  }
  if (missing) return 1;

  const std::string tmp = std::string(argv[1]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "fontconv: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(
      f,
      "// Generated by tools/fontconv: the code page 437 8x16 font.\n#pragma once\n#include <cstdint>\n\n");
  std::fprintf(f, "inline constexpr uint8_t kCp437Font[256][16] = {\n");
  for (int c = 0; c < 256; ++c) {
    std::fprintf(f, "  {");
    for (int r = 0; r < 16; ++r)
      std::fprintf(f, "0x%02X%s", out[static_cast<size_t>(c)][static_cast<size_t>(r)], r < 15 ? "," : "");
    std::fprintf(f, "},  // %d\n", c);
  }
  std::fprintf(f, "};\n");
  if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "fontconv: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
