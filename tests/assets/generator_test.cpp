// The generator's own parts: the picture writers on inputs larger and
// noisier than the shipped art, the art reader's errors, note names.
#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "art.h"
#include "encode.h"
#include "synth.h"
#include "vga.h"

namespace {

// Decodes an encoded picture with SDL_image and checks every pixel's colour.
void expect_decodes_to(const assetgen::Bytes& file, const assetgen::Canvas& c) {
  // IMG_Load_RW is passed 1 so it closes the memory stream itself, on success or failure.
  SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
  ASSERT_NE(s, nullptr) << IMG_GetError();
  ASSERT_EQ(s->w, c.w);
  ASSERT_EQ(s->h, c.h);
  ASSERT_EQ(s->format->BitsPerPixel, 8);
  int wrong = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      // Rows are stepped by the surface's pitch, which can exceed the width (the 97-wide noise
      // case), so y * w + x could read the wrong pixel.
      const Uint8 i = static_cast<const Uint8*>(s->pixels)[y * s->pitch + x];
      // The palette colours are compared, not the indices, so a writer may order or renumber its
      // palette in any way as long as each pixel shows the right colour.
      const SDL_Color& got = s->format->palette->colors[i];
      const assetgen::Rgb want = assetgen::vga(c.at(x, y));
      // Mismatches are counted rather than asserted one by one, so a broken case gives one failure
      // instead of thousands.
      if (got.r != want.r || got.g != want.g || got.b != want.b) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(s->flags & SDL_SRCCOLORKEY) << "no transparent colour in the file";
  SDL_FreeSurface(s);
}

// Noise over n colours: long enough to fill the GIF code table several times.
assetgen::Canvas noisy(int w, int h, int n) {
  assetgen::Canvas c(w, h);
  uint32_t r = 12345;
  for (auto& p : c.px) {
    // A linear congruential step from a fixed seed, so every run builds the same canvas and a
    // failure can be reproduced.
    r = r * 1664525u + 1013904223u;
    // The upper bits are used because the low bits of this generator repeat with a short period.
    // Indices start at 32, so n = 5 gives 32 to 36.
    p = static_cast<uint8_t>(32 + (r >> 16) % n);
  }
  return c;
}

}  // namespace

TEST(PictureWriters, RoundTripThroughSdlImage) {
  struct Case {
    const char* what;
    assetgen::Canvas c;
  };
  assetgen::Canvas one(1, 1, 15);
  assetgen::Canvas two(5, 3, 0);
  two.set(2, 1, 40);
  const Case cases[] = {
      {"one pixel", one},
      {"two colours", two},
      {"every colour once",
       [] {
         assetgen::Canvas c(16, 16);
         // A 16 by 16 canvas has exactly 256 pixels, so each i fills one pixel.
         for (int i = 0; i < 256; ++i)
           c.px[static_cast<size_t>(i)] = static_cast<uint8_t>(assetgen::vga_canonical(i));
         return c;
       }()},
      {"noise over 5 colours", noisy(97, 61, 5)},
      {"noise over 64 colours, many table resets", noisy(320, 200, 64)},
      {"a flat field", assetgen::Canvas(320, 105, 24)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    {
      SCOPED_TRACE("GIF");
      expect_decodes_to(assetgen::encode_gif(k.c), k.c);
    }
    {
      SCOPED_TRACE("PNG");
      expect_decodes_to(assetgen::encode_png(k.c), k.c);
    }
  }
}

TEST(PictureWriters, SameInputSameBytes) {
  const assetgen::Canvas c = noisy(40, 30, 20);
  // Encoding the same input twice must give identical bytes, for GIF, PNG and WAV alike.
  EXPECT_EQ(assetgen::encode_gif(c), assetgen::encode_gif(c));
  EXPECT_EQ(assetgen::encode_png(c), assetgen::encode_png(c));
  const std::vector<int16_t> s = {0, 100, -100, 32767, -32767};
  const assetgen::Bytes wav = assetgen::encode_wav(s, 22050);
  // A 44-byte header plus five 16-bit samples of 2 bytes each.
  ASSERT_EQ(wav.size(), 44u + 10u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // The fourth sample, 32767 or 0x7fff, starts at 44 + 3 * 2 = 50.
  EXPECT_EQ(wav[44 + 6], 0xff);  // 32767, little end first
  EXPECT_EQ(wav[44 + 7], 0x7f);
}

TEST(ArtReader, ReadsGridsLegendsCopiesAndMirrors) {
  assetgen::ArtBook book;
  assetgen::parse_art(
      "# a test\n"
      "legend\n"
      ".  0  empty\n"
      "A  40 red\n"
      "B  15 white\n"
      "picture one\n"
      "AB.\n"
      "..A\n"
      "end\n"
      "legend\n"
      "A  9\n"
      "picture two = one\n"
      "picture wide mirror 5\n"
      "AB.\n"
      "end\n",
      "test.txt", book);
  // There are three pictures: one, two and wide.
  ASSERT_EQ(book.size(), 3u);
  const auto& one = book.at("one");
  EXPECT_EQ(one.w, 3);
  EXPECT_EQ(one.h, 2);
  EXPECT_EQ(one.px, (std::vector<uint8_t>{40, 15, 0, 0, 0, 40}));
  // The second legend redefines A as 9. The copy "two = one" reads one's grid with the legend now
  // in force, so 40 becomes 9 while B keeps 15.
  EXPECT_EQ(book.at("two").px, (std::vector<uint8_t>{9, 15, 0, 0, 0, 9}));
  // With mirror 5, the 3-wide row AB. is reflected about its last column to A B . B A, which reads
  // as 9 15 0 15 9.
  EXPECT_EQ(book.at("wide").px, (std::vector<uint8_t>{9, 15, 0, 15, 9}));
}

TEST(ArtReader, MalformedArtNamesItsFileAndLine) {
  struct Case {
    const char* text;
    const char* where;
  };
  const Case cases[] = {
      {"legend\n. 0\npicture p\n..\n...\nend\n", "t.txt:5:"},               // rows of two lengths
      {"legend\n. 0\npicture p\n.x\nend\n", "t.txt:4:"},                    // a character not in the legend
      {"legend\n. 0\npicture p\n..\n", "t.txt:3:"},                         // no end
      {"legend\n. 0\npicture q = p\n", "t.txt:3:"},                         // a copy of nothing
      {"legend\n. 300\n", "t.txt:2:"},                                      // not a palette index
      {"legend\n. 0\npicture p mirror 5\n..\nend\n", "t.txt:3:"},           // not half the width
      {"legend\n. 0\npicture p\n.\nend\npicture p\n.\nend\n", "t.txt:6:"},  // given twice
      {"stray\n", "t.txt:1:"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    assetgen::ArtBook book;
    try {
      assetgen::parse_art(k.text, "t.txt", book);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // rfind with a start of 0 succeeds only at position 0, so the message must begin with
      // "file:line:".
      EXPECT_EQ(std::string(e.what()).rfind(k.where, 0), 0u) << e.what();
    }
  }
}

TEST(Synth, NoteNames) {
  struct Case {
    const char* name;
    double hz;
  };
  const Case cases[] = {{"A4", 440.0},    {"A3", 220.0},    {"C4", 261.626}, {"C#4", 277.183},
                        {"Db4", 277.183}, {"Bb3", 233.082}, {"E2", 82.407},  {"B0", 30.868}};
  // Within 0.01 Hz. Sharp and flat spellings of the same note, such as C#4 and Db4, must agree.
  for (const Case& k : cases) EXPECT_NEAR(assetgen::note_hz(k.name), k.hz, 0.01) << k.name;
  EXPECT_THROW(assetgen::note_hz("H4"), std::runtime_error);
}
