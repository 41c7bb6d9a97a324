#include "tests/flow/flow_support.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "game/state/state.h"
#include "platform/platform.h"

namespace valkore::test {

namespace fs = std::filesystem;

const std::vector<std::string> kPictureFiles = {
    "drzorvavalkore.png", "riduva.gif",         "riduva2.gif",     "alien.gif",        "alien2.gif",
    "aliend.gif",         "alieng.gif",         "aliend2.gif",     "alieng2.gif",      "ovni.png",
    "alienc.gif",         "alienc2.gif",        "tir.gif",         "tir2.gif",         "tiren.gif",
    "tirenhead.png",      "explo.gif",          "explo2.gif",      "explo3.gif",       "explo4.gif",
    "explo5.gif",         "item.gif",           "grosalien.png",   "grosalien2.png",   "bossfinal.png",
    "bossfinal2.png",     "barriere.png",       "barriere2.png",   "tresgrosboss.png", "tresgrosboss2.png",
    "reacteurg.png",      "reacteurc.png",      "reacteurd.png",   "boulette.png",     "boulette2.png",
    "bouletteverte.png",  "alienbleu.png",      "alienvert.png",   "alienrouge.png",   "alienjaune.png",
    "alienbleu2.png",     "alienvert2.png",     "alienrouge2.png", "alienjaune2.png",  "moon.png",
    "base.png",           "quorvel studio.png", "dr.png",          "drwin.png"};

const std::vector<std::string> kSoundFiles = {
    "tir2.wav",         "rate.wav",       "playerexp.wav", "player_fire.wav", "musicscore.wav",
    "music.wav",        "gameover.wav",   "riduva2.wav",   "exploboss.wav",   "decollage.wav",
    "boulettes.wav",    "boulettes2.wav", "bossfinal.wav", "bonus.wav",       "beep.wav",
    "at.wav",           "angoisse.wav",   "angoisse2.wav", "alienexp.wav",    "alien_sound.wav",
    "alien_sound2.wav", "alien_fire.wav", "bg.wav"};

// --- files -------------------------------------------------------------------

namespace {

void put32be(std::string& s, uint32_t v) {
  for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}
void put16le(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32le(std::string& s, uint32_t v) {
  put16le(s, v & 0xffff);
  put16le(s, v >> 16);
}

uint32_t crc32(const std::string& data) {
  uint32_t c = 0xffffffffu;
  for (unsigned char b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

void chunk(std::string& png, const char* type, const std::string& body) {
  put32be(png, static_cast<uint32_t>(body.size()));
  std::string typed = std::string(type) + body;
  png += typed;
  put32be(png, crc32(typed));
}

// zlib stream of stored (uncompressed) blocks.
std::string zlib_stored(const std::string& raw) {
  std::string z = "\x78\x01";
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    put16le(z, static_cast<uint32_t>(n));
    put16le(z, static_cast<uint32_t>(~n & 0xffff));
    z.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (unsigned char ch : raw) {
    a = (a + ch) % 65521;
    b = (b + a) % 65521;
  }
  put32be(z, (b << 16) | a);
  return z;
}

}  // namespace

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_png(const fs::path& path, const Pic& pic) {
  const Palette& pal = vga_palette();
  std::string raw;
  for (int y = 0; y < pic.height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < pic.width; ++x) {
      const uint8_t index =
          pic.pixels.empty() ? pic.fill : pic.pixels[static_cast<size_t>(y) * pic.width + x];
      raw.push_back(static_cast<char>(pal[index].r));
      raw.push_back(static_cast<char>(pal[index].g));
      raw.push_back(static_cast<char>(pal[index].b));
    }
  }
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32be(ihdr, static_cast<uint32_t>(pic.width));
  put32be(ihdr, static_cast<uint32_t>(pic.height));
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", zlib_stored(raw));
  chunk(png, "IEND", "");
  write_file(path, png);
}

void write_wav(const fs::path& path) {
  const uint32_t frames = 64, channels = 2, rate = 22050, bytes = frames * channels * 2;
  std::string w = "RIFF";
  put32le(w, 36 + bytes);
  w += "WAVEfmt ";
  put32le(w, 16);
  put16le(w, 1);  // PCM
  put16le(w, channels);
  put32le(w, rate);
  put32le(w, rate * channels * 2);
  put16le(w, channels * 2);
  put16le(w, 16);
  w += "data";
  put32le(w, bytes);
  w.append(bytes, '\0');
  write_file(path, w);
}

std::string default_score_file() {
  std::string s;
  for (int v = 1000; v >= 100; v -= 100) s += " " + std::to_string(v) + " \r\n";
  return s;
}

// --- glyphs ------------------------------------------------------------------

namespace {

struct Glyph {
  std::array<bool, 8 * 16> on{};
  int count = 0;
};
std::array<Glyph, 256> glyphs;
bool glyphs_ready = false;

// Prints every printable character with the platform's own text and keeps
// each cell's glyph pixels.
void learn_glyphs() {
  HeadlessHost scratch;
  start_headless(scratch);
  std::string line;
  for (int c = 32; c < 127; ++c) line.push_back(static_cast<char>(c));
  clear_screen(0);
  set_text_colors(15);
  for (size_t start = 0, row = 1; start < line.size(); start += 40, ++row) {
    set_text_cursor(static_cast<double>(row), 1);
    print_text(line.substr(start, 40));
  }
  const Image& img = screen_image();
  for (size_t k = 0; k < line.size(); ++k) {
    Glyph& gl = glyphs[static_cast<unsigned char>(line[k])];
    const int x0 = static_cast<int>(k % 40) * 8, y0 = static_cast<int>(k / 40) * 16;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if (img.at(x0 + x, y0 + y) == 15) {
          gl.on[static_cast<size_t>(y * 8 + x)] = true;
          ++gl.count;
        }
  }
  glyphs_ready = true;
}

}  // namespace

bool text_at(const Image& img, int row, int column, std::string_view text, int color) {
  int pixels = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    const Glyph& gl = glyphs[static_cast<unsigned char>(text[k])];
    const int x0 = (column - 1 + static_cast<int>(k)) * 8, y0 = (row - 1) * 16;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        if (!gl.on[static_cast<size_t>(y * 8 + x)]) continue;
        if (x0 + x >= img.width || y0 + y >= img.height) return false;
        if (img.at(x0 + x, y0 + y) != color) return false;
        ++pixels;
      }
  }
  return pixels > 0;
}

// --- folders -------------------------------------------------------------------

TempFolder::TempFolder() {
  std::string tmpl = (fs::temp_directory_path() / "valkore-flow-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
  old_ = fs::current_path();
  fs::current_path(path_);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::current_path(old_, ec);
  // Give back write access to anything a test made read-only.
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void make_data_folder(const TempFolder& folder) {
  fs::create_directories(folder.data());
  for (const std::string& name : kPictureFiles) write_png(folder.data() / name, Pic{});
  for (const std::string& name : kSoundFiles) write_wav(folder.data() / name);
  write_file(folder.data() / "score.txt", default_score_file());
}

// --- fixture -------------------------------------------------------------------

void FlowTest::SetUp() {
  if (!glyphs_ready) learn_glyphs();
  make_data_folder(folder_);
  start_headless(host_);
  reset_world();
}

Section FlowTest::start_up() {
  Section s = Section::screen_setup;
  while (s != Section::attract_loop) s = run_section(s);
  return s;
}

Section FlowTest::run_until_leaves(Section s, int max_passes) {
  for (int pass = 0; pass < max_passes; ++pass) {
    const Section next = run_section(s);
    if (next != s) return next;
  }
  return s;
}

}  // namespace valkore::test
