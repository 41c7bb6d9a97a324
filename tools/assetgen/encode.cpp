/*
 * Turns canvases and samples into PNG, GIF and WAV bytes. Both picture writers first build a
 * LocalPalette from the canvas's used colours and write each pixel as its slot in that compact
 * palette, so palette order matches index order. PNG chunks are framed with a length and a zlib
 * CRC, and the image data is zlib-compressed. GIF data is LZW-coded through BitWriter and cut into
 * 255-byte sub-blocks. WAV needs only a fixed header and little-endian samples.
 */
#include "encode.h"

#include <zlib.h>

#include <array>
#include <stdexcept>
#include <string>

#include "vga.h"

namespace assetgen {
namespace {

// Big-endian, as PNG lengths, sizes and CRCs need; the little-endian writers serve GIF and WAV.
void put32be(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
void put16le(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32le(Bytes& b, uint32_t v) {
  put16le(b, v & 0xffff);
  put16le(b, v >> 16);
}
void put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// The CRC covers the four type bytes and the data, not the length field.
void png_chunk(Bytes& out, const char* type, const Bytes& data) {
  put32be(out, static_cast<uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32be(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// The canvas's VGA colours in index order, and each index's place among them.
struct LocalPalette {
  std::vector<int> colors;
  // Slots of colours that are not used stay 0; they are only looked up for pixels actually
  // present.
  std::array<uint8_t, 256> slot{};
  explicit LocalPalette(const Canvas& c) : colors(c.colors()) {
    for (size_t i = 0; i < colors.size(); ++i) slot[colors[i]] = static_cast<uint8_t>(i);
  }
};

// GIF LZW codes, packed least significant bit first.
class BitWriter {
 public:
  // New bits go above the pending ones; write(5, 3) then write(1, 3) leaves 13 in acc_ with 6 bits
  // and no byte yet.
  void write(int code, int bits) {
    acc_ |= static_cast<uint32_t>(code) << nbits_;
    nbits_ += bits;
    while (nbits_ >= 8) {
      out.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      nbits_ -= 8;
    }
  }
  // The last partial byte is padded with zero bits.
  void flush() {
    if (nbits_ > 0) out.push_back(static_cast<uint8_t>(acc_));
    acc_ = 0;
    nbits_ = 0;
  }
  Bytes out;

 private:
  uint32_t acc_ = 0;
  int nbits_ = 0;
};

// Greedy LZW: cur is the code of the longest string seen so far, extended one byte at a time. A
// zero entry can mean absent because new codes start at eoi + 1 and are never 0.
Bytes lzw(const std::vector<uint8_t>& data, int min_size) {
  const int clear = 1 << min_size, eoi = clear + 1;
  // dict[code * 256 + byte] = code of the string code+byte, or 0 when absent.
  std::vector<uint16_t> dict(4096 * 256, 0);
  BitWriter bw;
  int size = min_size + 1;
  int next = eoi + 1;
  bw.write(clear, size);
  int cur = -1;
  for (uint8_t byte : data) {
    if (cur < 0) {
      cur = byte;
      continue;
    }
    const int known = dict[static_cast<size_t>(cur) * 256 + byte];
    if (known != 0) {
      cur = known;
      continue;
    }
    // The extension is unknown, so the longest known prefix is emitted and prefix plus byte gets
    // the next code.
    bw.write(cur, size);
    if (next < 4096) {
      dict[static_cast<size_t>(cur) * 256 + byte] = static_cast<uint16_t>(next);
      // Codes widen once next reaches 1 << size; with min_size 2 (clear 4, end 5), codes start 3
      // bits wide and become 4 bits after code 8 is assigned.
      if (next >= (1 << size) && size < 12) ++size;
      ++next;
    }
    // With all 4096 codes taken, a clear code (written at 12 bits) resets both sides to the
    // starting width and table.
    if (next == 4096) {
      bw.write(clear, size);
      std::fill(dict.begin(), dict.end(), 0);
      size = min_size + 1;
      next = eoi + 1;
    }
    cur = byte;
  }
  // The pending string has not been emitted yet; with empty data, only clear and end are written.
  if (cur >= 0) {
    bw.write(cur, size);
    // The decoder adds one more entry on reading that code before the end code.
    if (next < 4096 && next >= (1 << size) && size < 12) ++size;
  }
  bw.write(eoi, size);
  bw.flush();
  return bw.out;
}

}  // namespace

Bytes encode_png(const Canvas& c) {
  const LocalPalette pal(c);
  // The fixed PNG signature.
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes ihdr;
  put32be(ihdr, static_cast<uint32_t>(c.w));
  put32be(ihdr, static_cast<uint32_t>(c.h));
  ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter choice, no interlace
  png_chunk(out, "IHDR", ihdr);
  Bytes plte;
  for (int i : pal.colors) {
    const Rgb rgb = vga(i);
    plte.insert(plte.end(), {rgb.r, rgb.g, rgb.b});
  }
  png_chunk(out, "PLTE", plte);
  Bytes raw;
  // Each row is one filter byte followed by one palette slot per pixel.
  raw.reserve(static_cast<size_t>(c.w + 1) * c.h);
  for (int y = 0; y < c.h; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < c.w; ++x) raw.push_back(pal.slot[c.at(x, y)]);
  }
  // compressBound sizes the buffer for the worst case, and compress2 at level 9 writes the zlib
  // stream IDAT expects; the buffer is then cut to the real length.
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(len);
  if (compress2(z.data(), &len, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::runtime_error("deflate failed");
  z.resize(len);
  png_chunk(out, "IDAT", z);
  png_chunk(out, "IEND", {});
  return out;
}

Bytes encode_gif(const Canvas& c) {
  const LocalPalette pal(c);
  // The smallest width whose table holds every used colour, at least 1; 5 colours give 3 bits and
  // an 8-entry table with 3 black pads.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(pal.colors.size())) ++bits;
  Bytes out;
  put(out, "GIF89a");
  put16le(out, static_cast<uint32_t>(c.w));
  put16le(out, static_cast<uint32_t>(c.h));
  // Global table flag, colour resolution bits - 1, and table size 2^bits written as bits - 1.
  out.push_back(static_cast<uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));  // global table
  out.push_back(0);                                                            // background colour
  out.push_back(0);                                                            // aspect ratio
  for (int i = 0; i < (1 << bits); ++i) {
    const Rgb rgb = i < static_cast<int>(pal.colors.size()) ? vga(pal.colors[i]) : Rgb{0, 0, 0};
    out.insert(out.end(), {rgb.r, rgb.g, rgb.b});
  }
  out.push_back(0x2c);  // image descriptor
  put16le(out, 0);
  put16le(out, 0);
  put16le(out, static_cast<uint32_t>(c.w));
  put16le(out, static_cast<uint32_t>(c.h));
  out.push_back(0);  // no local table, not interlaced
  // GIF does not allow an LZW minimum code size below 2, even for a two-colour table.
  const int min_size = bits < 2 ? 2 : bits;
  out.push_back(static_cast<uint8_t>(min_size));
  std::vector<uint8_t> data;
  data.reserve(c.px.size());
  // px is already row-major, the order a non-interlaced GIF stores pixels.
  for (uint8_t p : c.px) data.push_back(pal.slot[p]);
  const Bytes codes = lzw(data, min_size);
  // The code stream goes out as sub-blocks of at most 255 bytes, each preceded by its length.
  for (size_t i = 0; i < codes.size(); i += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), codes.begin() + static_cast<long>(i), codes.begin() + static_cast<long>(i + n));
  }
  out.push_back(0);     // end of the image data
  out.push_back(0x3b);  // trailer
  return out;
}

Bytes encode_wav(const std::vector<int16_t>& samples, int rate) {
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  Bytes out;
  put(out, "RIFF");
  // The RIFF size counts everything after this field: "WAVE" (4), the fmt chunk (8 + 16) and the
  // data header (8), plus the samples.
  put32le(out, 36 + data_bytes);
  put(out, "WAVE");
  put(out, "fmt ");
  put32le(out, 16);
  put16le(out, 1);  // PCM
  put16le(out, 1);  // mono
  put32le(out, static_cast<uint32_t>(rate));
  // Byte rate: one channel at 2 bytes a sample.
  put32le(out, static_cast<uint32_t>(rate * 2));
  put16le(out, 2);   // block align
  put16le(out, 16);  // bits per sample
  put(out, "data");
  put32le(out, data_bytes);
  // Each sample's two's-complement bits are written low byte first.
  for (int16_t s : samples) put16le(out, static_cast<uint16_t>(s));
  return out;
}

}  // namespace assetgen
