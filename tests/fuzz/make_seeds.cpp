// Writes the fuzz targets' starting inputs: make_fuzz_seeds DIR makes
// DIR/number, DIR/picture, DIR/palette and DIR/sound. The pictures are made by our own
// small writers, so the seeds are made here like every other test file.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "tests/support/pictures.h"
#include "tests/support/sounds.h"

namespace fs = std::filesystem;
using valkore::Rgb;
using namespace std::string_view_literals;

namespace {

// Writes the bytes in binary mode, replacing any earlier file, so each "\r\n" reaches the seed
// unchanged.
void put(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file as raw bytes; used below to cut the picture files.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Seeds for the number-field reader: fields split by spaces, commas and mixed line ends, plus
// values that are not plain numbers.
void number_seeds(const fs::path& dir) {
  std::string written;
  // Ten fields from 1000 down to 100, each written as, for example, " 1000 \r\n".
  for (int v = 1000; v >= 100; v -= 100) written += " " + std::to_string(v) + " \r\n";
  put(dir / "written", written);
  put(dir / "commas", "5000,4000 3000\r\n  2000, 1000\r\n500 400,300 200,100\r\n");
  // Huge, tiny, negative and leading-dot values, and an exponent cut off by a comma ("3E,4").
  put(dir / "exponents", " 1.234568E+07 \r\n1e30\r\n1e-30\r\n-5\r\n+.5\r\n3E,4\r\n");
  // Text that is not a number: words, an empty line, a lone minus and digits followed by letters.
  put(dir / "words", "nan\r\nhello world\r\n\r\n-\r\n12abc,13\r\n");
  // LF, CR and CRLF line ends, a tab, an empty field between two commas and no line end after the
  // last field.
  put(dir / "line_ends", "1\n2\r3\r\n\t 4 ,, 5");
  // An empty file, so the first read is already past the end.
  put(dir / "empty", "");
}

// The picture seeds are one 6 by 5 picture in four colours, written as PNG and GIF, each with and
// without the trailing argument 3.
void picture_seeds(const fs::path& dir) {
  using namespace valkore::testing;
  const std::vector<Rgb> colors = {{0, 0, 0}, {255, 85, 85}, {170, 170, 170}, {1, 2, 3}};
  std::vector<uint8_t> px(6 * 5);
  // Pixel i takes colour i % 4, so all four colours appear across the 30 pixels.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 4);
  write_palette_png((dir / "keyed_png").string(), 6, 5, colors, px, 3);
  write_palette_png((dir / "plain_png").string(), 6, 5, colors, px);
  // Six 32-bit values, one for each pixel of the 3 by 2 picture.
  write_rgba_png((dir / "rgba_png").string(), 3, 2,
                 {0xFF0000AA, 0x00FFFFFF, 0x80102030, 0xFFFFFFFF, 0, 0xFF555555});
  write_gif((dir / "keyed_gif").string(), 6, 5, colors, px, 3);
  write_gif((dir / "plain_gif").string(), 6, 5, colors, px);
  // Cut short: the decoders must refuse them or stop cleanly.
  for (const char* name : {"keyed_png", "keyed_gif"}) {
    const std::string whole = read(dir / name);
    put(dir / (std::string(name) + "_cut"), whole.substr(0, whole.size() / 2));
  }
}

// Palette seeds in the palette fuzz target's format: two bytes holding width minus one, low byte
// first, then each word low byte first.
void palette_seeds(const fs::path& dir) {
  // For example, a width of 2 stores 1, which the target reads back as 1 + 1 % 64 = 2.
  auto blob = [](int width, const std::vector<uint32_t>& words) {
    std::string s;
    s.push_back(static_cast<char>((width - 1) & 255));
    s.push_back(static_cast<char>((width - 1) >> 8));
    for (uint32_t w : words)
      for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>((w >> (8 * k)) & 255));
    return s;
  };
  // Widths chosen so the words fill whole rows: 2 by 2, 3 by 2 and 4 by 2. Only `keyed` and
  // `near_ties` hold words with a zero top byte.
  put(dir / "opaque", blob(2, {0xFF000000, 0xFFFFFFFF, 0xFFAA0000, 0xFF00AA00}));
  put(dir / "keyed", blob(3, {0x00000000, 0xFF555555, 0xFFFF5555, 0x00123456, 0xFF010203, 0xFFFFFF55}));
  put(dir / "near_ties", blob(4, {0xFF7F7F7F, 0xFF808080, 0xFF2A2A2A, 0x00FFFFFF, 0xFFFEFEFE, 0xFF000001,
                                  0xFF3F3F3F, 0xFFC0C0C0}));
}

void sound_seeds(const fs::path& dir) {
  using namespace valkore::testing;
  // Each seed starts from a default `WavShape`, changes some fields, then is written through
  // `wav_file`. The comma expressions set several fields in one statement.
  auto wav = [&](const char* name, auto&& shape) {
    WavShape w;
    shape(w);
    put(dir / name, wav_file(w));
  };
  wav("mono16", [](WavShape&) {});  // the game's own shape
  wav("stereo8", [](WavShape& w) { w.channels = 2, w.bits = 8, w.rate = 8000, w.frames = 100; });
  wav("stereo16_48k", [](WavShape& w) { w.channels = 2, w.rate = 48000, w.frames = 30; });
  wav("list_first", [](WavShape& w) { w.before_fmt = riff_chunk("LIST", "INFOISFT\x04\0\0\0abc\0"sv); });
  wav("odd_chunk", [](WavShape& w) { w.before_data = padded_chunk("cue ", "abc"); });
  wav("odd_chunk_first", [](WavShape& w) { w.before_fmt = padded_chunk("junk", "abc"); });
  wav("odd_list_after_data", [](WavShape& w) {
    w.bits = 8, w.frames = 63, w.after_data = padded_chunk("LIST", "INFOISFT\x03\0\0\0abc"sv);
  });
  // The RIFF size is 100: 4 for the form type, 24 for a fmt chunk with a 16-byte body, 8 for the
  // data header and 64 for the data.
  wav("odd_data_last", [](WavShape& w) { w.bits = 8, w.frames = 63, w.riff_size = 4 + 24 + 8 + 64; });
  wav("data_first", [](WavShape& w) {
    w.data_first = true, w.bits = 8, w.frames = 5, w.before_fmt = padded_chunk("junk", "abc");
  });
  wav("extensible_mono16", [](WavShape& w) { make_extensible(w, 16, 0x4); });
  wav("extensible_stereo8",
      [](WavShape& w) { w.channels = 2, w.bits = 8, w.rate = 11025, make_extensible(w, 8, 0x3); });
  wav("extensible_float",
      [](WavShape& w) { w.bits = 32, w.frames = 8, make_extensible(w, 32, 0x4, kFloatSubformat); });
  wav("ima_adpcm", [](WavShape& w) {
    w.format = 0x11, w.bits = 4, w.block = 256, w.frames = 4, w.fmt_extra = "\x02\0\xf9\x01"sv;
  });
  // The file that crashed the program's start.
  put(dir / "adpcm_no_block_size", adpcm_wav_without_block_size());
}

}  // namespace

// Takes exactly one argument, the root folder, and returns 2 otherwise. The four kind folders are
// made before any seed is written into them.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path root = argv[1];
  for (const char* kind : {"number", "picture", "palette", "sound"}) fs::create_directories(root / kind);
  number_seeds(root / "number");
  picture_seeds(root / "picture");
  palette_seeds(root / "palette");
  sound_seeds(root / "sound");
  return 0;
}
