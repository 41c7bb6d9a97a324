// The test pictures: PNG (stored deflate blocks, no compression) as 8-bit
// palette pictures with an optional tRNS chunk or as 8-bit RGBA, and GIF with
// an optional transparent index. Header-only, so that programs beside the
// test library (the fuzz seeds) can write them too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host.h"

namespace valkore::testing {

namespace png_detail {

inline uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// zlib stream of stored blocks.
inline std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);
  return z;
}

inline void write(const std::string& path, int w, int h, uint8_t color_type,
                  const std::vector<uint8_t>& rows_raw, const std::vector<uint8_t>& plte,
                  const std::vector<uint8_t>& trns) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  put32(ihdr, static_cast<uint32_t>(w));
  put32(ihdr, static_cast<uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, color_type, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  if (!plte.empty()) chunk(out, "PLTE", plte);
  if (!trns.empty()) chunk(out, "tRNS", trns);
  chunk(out, "IDAT", zlib_stored(rows_raw));
  chunk(out, "IEND", {});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace png_detail

// A palette PNG: `colors` are the file's own palette, `pixels` index it;
// the file entry `transparent` (or -1) is marked fully transparent.
inline void write_palette_png(const std::string& path, int w, int h, const std::vector<Rgb>& colors,
                              const std::vector<uint8_t>& pixels, int transparent = -1) {
  // Each row: its filter byte (0, none), then its pixels.
  const size_t row = static_cast<size_t>(w) + 1;
  std::vector<uint8_t> raw(row * static_cast<size_t>(h), 0), plte, trns;
  for (size_t y = 0; y < static_cast<size_t>(h); ++y)
    std::copy_n(pixels.data() + y * static_cast<size_t>(w), w, raw.data() + y * row + 1);
  for (const Rgb& c : colors) plte.insert(plte.end(), {c.r, c.g, c.b});
  if (transparent >= 0) {
    trns.assign(static_cast<size_t>(transparent) + 1, 255);
    trns[static_cast<size_t>(transparent)] = 0;
  }
  png_detail::write(path, w, h, 3, raw, plte, trns);
}

// An RGBA PNG from 0xAARRGGBB words.
inline void write_rgba_png(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y * w + x)];
      raw.insert(raw.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    }
  }
  png_detail::write(path, w, h, 6, raw, {}, {});
}

// A GIF of up to 256 colours; `transparent` (or -1) is the file's
// transparent index. The LZW codes stay 9 bits wide: a clear code is sent
// before the code table would need a tenth bit.
inline void write_gif(const std::string& path, int w, int h, const std::vector<Rgb>& colors,
                      const std::vector<uint8_t>& pixels, int transparent = -1) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&](int v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  put16(w);
  put16(h);
  out.insert(out.end(), {0xF7, 0, 0});  // a global table of 256 colours
  for (size_t i = 0; i < 256; ++i) {
    const Rgb c = i < colors.size() ? colors[i] : Rgb{0, 0, 0};
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  if (transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(transparent), 0});
  out.push_back(0x2C);
  put16(0);
  put16(0);
  put16(w);
  put16(h);
  out.push_back(0);
  out.push_back(8);  // minimum code size
  std::vector<uint8_t> codes;
  uint32_t bits = 0;
  int nbits = 0;
  auto emit = [&](int code) {
    bits |= static_cast<uint32_t>(code) << nbits;
    nbits += 9;
    while (nbits >= 8) {
      codes.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      nbits -= 8;
    }
  };
  int since_clear = 0;
  emit(256);
  for (uint8_t p : pixels) {
    if (since_clear == 250) {
      emit(256);
      since_clear = 0;
    }
    emit(p);
    ++since_clear;
  }
  emit(257);
  if (nbits > 0) codes.push_back(static_cast<uint8_t>(bits));
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), codes.begin() + static_cast<ptrdiff_t>(at),
               codes.begin() + static_cast<ptrdiff_t>(at + n));
  }
  out.push_back(0);
  out.push_back(0x3B);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// A w x h picture in the game's palette, every pixel the index `fill`:
// loading maps it back to exactly that index when no lower index has the
// same colour.
inline void write_solid_png(const std::string& path, int w, int h, uint8_t fill) {
  write_palette_png(path, w, h, std::vector<Rgb>(vga_palette().begin(), vga_palette().end()),
                    std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h), fill));
}

}  // namespace valkore::testing
