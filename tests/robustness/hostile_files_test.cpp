// Sound and picture files a player could put in datavalkore/ that the
// libraries' readers crash, hang or spend gigabytes on: each cannot be read
// (a sound gives handle 0, a picture -1, no box), while every shape the
// game's own files have, and its near neighbours, still loads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/state/state.h"
#include "platform/codec/codec.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "tests/robustness/robustness_support.h"
#include "tests/support/pictures.h"
#include "tests/support/sounds.h"

namespace valkore::testing {
namespace {

namespace fs = std::filesystem;

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override { start_headless(host_); }
  Num sound(const std::string& bytes) {
    write_file(dir_.path() / "s.wav", bytes);
    return load_sound((dir_.path() / "s.wav").string());
  }
  Num picture_of(const std::string& bytes) {
    write_file(dir_.path() / "p.png", bytes);
    return load_picture((dir_.path() / "p.png").string());
  }

  Watchdog watchdog_{120};
  TempFolder dir_;
  HeadlessHost host_;
};

TEST_F(HostileFiles, OnlyPlainPcmWavFilesLoad) {
  struct Case {
    const char* name;
    std::function<void(WavShape&)> shape;
    bool loads;
  };
  auto list_chunk = riff_chunk("LIST", "INFOISFT\x04\0\0\0ours");
  const Case cases[] = {
      {"the game's own shape: 16-bit mono at 22050 Hz", [](WavShape&) {}, true},
      {"8-bit stereo at 8000 Hz", [](WavShape& w) { w.bits = 8, w.channels = 2, w.rate = 8000; }, true},
      {"16-bit stereo at 48000 Hz", [](WavShape& w) { w.channels = 2, w.rate = 48000; }, true},
      {"a LIST chunk before fmt", [&](WavShape& w) { w.before_fmt = list_chunk; }, true},
      {"a chunk between fmt and data", [&](WavShape& w) { w.before_data = riff_chunk("cue ", "abcd"); },
       true},
      {"extra fmt bytes", [](WavShape& w) { w.fmt_extra = std::string(2, '\0'); }, true},
      {"a data chunk of one frame", [](WavShape& w) { w.frames = 1; }, true},
      {"180 s at 8000 Hz", [](WavShape& w) { w.bits = 8, w.rate = 8000, w.frames = 180 * 8000; }, true},
      {"180 s and a frame", [](WavShape& w) { w.bits = 8, w.rate = 8000, w.frames = 180 * 8000 + 1; }, false},
      {"MS ADPCM with its block size", [](WavShape& w) { w.format = 2, w.bits = 4, w.block = 256; }, false},
      {"IMA ADPCM without a block size", [](WavShape& w) { w.format = 0x11, w.bits = 4, w.block = 0; },
       false},
      {"32-bit float", [](WavShape& w) { w.format = 3, w.bits = 32; }, false},
      {"extensible", [](WavShape& w) { w.format = 0xFFFE; }, false},
      {"no channels", [](WavShape& w) { w.channels = 0; }, false},
      {"3 channels", [](WavShape& w) { w.channels = 3; }, false},
      {"257 channels (the reader keeps the low byte)", [](WavShape& w) { w.channels = 257; }, false},
      {"24 bits", [](WavShape& w) { w.bits = 24; }, false},
      {"0 Hz", [](WavShape& w) { w.rate = 0; }, false},
      {"7999 Hz", [](WavShape& w) { w.rate = 7999; }, false},
      {"48001 Hz", [](WavShape& w) { w.rate = 48001; }, false},
      {"1 Hz", [](WavShape& w) { w.rate = 1; }, false},
      {"a block size the fields do not give", [](WavShape& w) { w.block = 4; }, false},
      {"a byte rate the fields do not give", [](WavShape& w) { w.byte_rate = 1; }, false},
      {"a chunk before fmt the reader does not skip",
       [](WavShape& w) { w.before_fmt = riff_chunk("junk", "ab"); }, false},
      {"a data chunk longer than the file", [](WavShape& w) { w.data_length = 0xFFFFFF00; }, false},
      {"a data chunk a byte longer than the file", [](WavShape& w) { w.data_length = 129; }, false},
      {"an empty data chunk", [](WavShape& w) { w.frames = 0; }, false},
      {"a data chunk shorter than a frame", [](WavShape& w) { w.data = "x"; }, false},
      {"a RIFF size beyond the file", [](WavShape& w) { w.riff_size = 0x7FFFFFFF; }, false},
      {"a RIFF size that ends inside data", [](WavShape& w) { w.riff_size = 4 + 24 + 8 + 10; }, false},
      {"a chunk between fmt and data longer than the file",
       [](WavShape& w) { w.before_data = "cue \xff\xff\xff\x7f"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavShape w;
    c.shape(w);
    EXPECT_EQ(sound(wav_file(w)) != 0, c.loads);
  }
  // Bytes after the RIFF chunk are not read.
  EXPECT_NE(sound(wav_file({}) + "tail"), 0);
  EXPECT_TRUE(host_.boxes().empty());
}

TEST_F(HostileFiles, OtherSoundFilesAndOversizedOnesCannotBeRead) {
  const std::string pcm = wav_file({});
  // The reader takes 16 bytes of "fmt " whatever its length.
  const std::string short_fmt = riff_chunk("fmt ", pcm.substr(20, 14)) + pcm.substr(36);
  std::string fmt14 = "RIFF";
  put_le(fmt14, 4 + short_fmt.size(), 4);
  fmt14 += "WAVE" + short_fmt;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"the beep that crashed the start (MS ADPCM, no block size)", adpcm_wav_without_block_size()},
      {"a fmt chunk of 14 bytes", fmt14},
      {"RIFF without a size", "RIFFWAVE" + pcm.substr(12)},
      {"AIFF, which the mixer reads",
       "FORM\0\0\0\x20"
       "AIFFCOMM" +
           std::string(24, '\0')},
      {"VOC, which the mixer reads", "Creative Voice File\x1a" + std::string(12, '\0')},
      {"Ogg", "OggS" + std::string(60, '\0')},
      {"a WAV followed by 16 MB", pcm + std::string(codec::kMaxFileBytes, '\0')},
      {"nothing", ""},
      {"the RIFF header alone", pcm.substr(0, 12)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(sound(bytes), 0);
  }
  EXPECT_TRUE(host_.boxes().empty());
}

// The crash of the start: that beep.wav in the data folder; the game loads
// every other sound, and plays on.
TEST(HostileFilesInTheGame, ABeepTheReaderCannotTakeLeavesItsHandleZero) {
  Watchdog watchdog(120);
  ProgramFolder folder(DataPictures::blocks);
  write_file(folder.data() / "beep.wav", adpcm_wav_without_block_size());
  HeadlessHost host;
  PlayOptions o;
  o.max_frames = 600;
  o.allow_esc = false;
  const PlayStats stats = play(host, o);
  EXPECT_EQ(g.snd_beep, 0);
  EXPECT_EQ(host.loaded_sounds().size(), kSoundFiles.size() - 1);
  EXPECT_TRUE(host.boxes().empty());
  EXPECT_EQ(stats.frames, 600);
}

std::string png_bytes(const fs::path& file, int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h, 1);
  testing::write_palette_png(file.string(), w, h, {{0, 0, 0}, {255, 85, 85}}, px);
  return read_file(file);
}

// The PNG's IHDR made to say w by h (the rest as it was).
std::string with_png_size(std::string png, uint32_t w, uint32_t h) {
  for (int k = 0; k < 4; ++k) {
    png[16 + static_cast<size_t>(k)] = static_cast<char>(w >> (24 - 8 * k));
    png[20 + static_cast<size_t>(k)] = static_cast<char>(h >> (24 - 8 * k));
  }
  return png;
}

TEST_F(HostileFiles, PicturesLargerThanTheGameCouldShowCannotBeRead) {
  struct Case {
    const char* name;
    std::string bytes;
    int width;  // 0: cannot be read
  };
  const std::string small = png_bytes(dir_.path() / "small.png", 3, 2);
  const Case cases[] = {
      {"a PNG 512 wide", png_bytes(dir_.path() / "a.png", 512, 1), 512},
      {"a PNG 512 tall", png_bytes(dir_.path() / "b.png", 1, 512), 1},
      {"a PNG 512 square", png_bytes(dir_.path() / "c.png", 512, 512), 512},
      {"a PNG 513 wide", png_bytes(dir_.path() / "d.png", 513, 1), 0},
      {"a PNG 513 tall", png_bytes(dir_.path() / "e.png", 1, 513), 0},
      {"a PNG that says 4096 by 4096", with_png_size(small, 4096, 4096), 0},
      {"a PNG that says 16000 by 16000", with_png_size(small, 16000, 16000), 0},
      {"a PNG that says 0 wide", with_png_size(small, 0, 2), 0},
      {"a PNG that says 2^31 wide", with_png_size(small, 0x80000000u, 2), 0},
      {"a PNG with a chunk before IHDR",
       small.substr(0, 8) + std::string("\0\0\0\0tEXt\0\0\0\0", 12) + small.substr(8), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Num h = picture_of(c.bytes);
    if (c.width == 0) {
      EXPECT_EQ(h, -1);
    } else {
      ASSERT_LT(h, -1);
      EXPECT_EQ(picture(static_cast<int>(h))->width, c.width);
    }
  }
  EXPECT_TRUE(host_.boxes().empty());
}

// The start with every one of the 49 pictures as large as a picture may be,
// each pixel of another colour (an RGBA PNG of a colour a pixel, a fifth of
// them transparent; a GIF of 256 colours for a .gif), in a process of its
// own: every picture loads, no box, and the start stays within 5 s of
// processor time and 300 MB resident (what the process had from this test
// included). At 4096 by 4096 it took 79 s and 927 MB.
TEST(HostileFilesInTheGame, EveryPictureAtTheLargestSizeStartsWithinFiveSecondsAnd300Mb) {
  Watchdog watchdog(120);
  constexpr int kSide = 512;
  ProgramFolder folder(DataPictures::blocks);
  const fs::path png = folder.path() / "largest.png", gif = folder.path() / "largest.gif";
  std::vector<uint32_t> argb(kSide * kSide);
  std::vector<uint8_t> indices(argb.size());
  for (uint32_t i = 0; i < argb.size(); ++i) {
    argb[i] = (i % 5 == 0 ? 0u : 0xFF000000u) | (i * 0x9E3779u & 0xFFFFFFu);  // odd: a colour each
    indices[i] = static_cast<uint8_t>(i * 37 + i / kSide);
  }
  std::vector<Rgb> colors;
  for (int i = 0; i < 256; ++i) colors.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  write_rgba_png(png.string(), kSide, kSide, argb);
  write_gif(gif.string(), kSide, kSide, colors, indices, 0);
  for (const std::string& name : kPictureFiles)
    fs::copy_file(name.ends_with(".gif") ? gif : png, folder.data() / name,
                  fs::copy_options::overwrite_existing);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(100);  // the watchdog's handler ends a child that hangs
    HeadlessHost host;
    PlayOptions o;
    o.max_frames = 1;
    o.allow_esc = false;
    const PlayStats stats = play(host, o);
    int largest = 0;
    for (int h = -2; const Image* img = picture(h); --h)
      largest += img->width == kSide && img->height == kSide;
    const int result[3] = {largest, static_cast<int>(host.boxes().size()), stats.frames};
    const bool written = ::write(pipe_fds[1], result, sizeof result) == sizeof result;
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  int result[3] = {-1, -1, -1};
  const ssize_t got = ::read(pipe_fds[0], result, sizeof result);
  ::close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof result));
  EXPECT_EQ(result[0], static_cast<int>(kPictureFiles.size())) << "pictures of 512 by 512 loaded";
  EXPECT_EQ(result[1], 0) << "boxes";
  EXPECT_EQ(result[2], 1) << "frames";
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  const double megabytes = static_cast<double>(usage.ru_maxrss) / 1024;
  RecordProperty("start_cpu_ms", static_cast<int>(cpu * 1000));
  RecordProperty("start_wall_ms", static_cast<int>(wall * 1000));
  RecordProperty("start_peak_rss_mb", static_cast<int>(megabytes));
  std::printf("the start: %.2f s of processor time (%.2f s on the clock), %.0f MB at most\n", cpu, wall,
              megabytes);
#if defined(__SANITIZE_ADDRESS__)  // three times slower, and freed memory is kept aside
  EXPECT_LT(cpu, 15.0) << "seconds of processor time";
#else
  EXPECT_LT(cpu, 5.0) << "seconds of processor time";
  EXPECT_LT(megabytes, 300.0);
#endif
}

// A BMP of w by h (a negative h: top row first) at `bits` a pixel, every
// pixel bytes of 0x40, with a 40-byte info header and no palette.
std::string bmp_file(int32_t w, int32_t h, uint32_t bits = 24, uint32_t compression = 0) {
  const uint64_t rows = static_cast<uint64_t>(h < 0 ? -int64_t{h} : h);
  const uint64_t row = (static_cast<uint64_t>(w < 0 ? 0 : w) * bits + 31) / 32 * 4;
  std::string b = "BM";
  put_le(b, 54 + row * rows, 4);
  put_le(b, 0, 4);
  put_le(b, 54, 4);  // where the pixels start
  put_le(b, 40, 4);
  put_le(b, static_cast<uint32_t>(w), 4);
  put_le(b, static_cast<uint32_t>(h), 4);
  put_le(b, 1, 2);  // planes
  put_le(b, bits, 2);
  put_le(b, compression, 4);
  put_le(b, row * rows, 4);
  put_le(b, 2835, 4);
  put_le(b, 2835, 4);
  put_le(b, 0, 8);  // colours used, important
  return b + std::string(row * rows, '\x40');
}

// SDL_image would read these by their content whatever the file's name;
// the game's pictures are PNG and GIF files, and nothing else is tried.
TEST_F(HostileFiles, PicturesOfOtherKindsCannotBeRead) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a PPM", "P6\n2 2\n255\n" + std::string(12, '\x7f')},
      {"a PGM", "P5\n2 2\n255\n" + std::string(4, '\x7f')},
      {"a JPEG's start", std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + std::string(64, '\0')},
      {"a TIFF's start", std::string("II*\0\x08\0\0\0", 8) + std::string(64, '\0')},
      {"an XPM", "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n"},
      {"a PCX's start", std::string("\x0a\x05\x01\x08", 4) + std::string(124, '\0')},
      {"an XCF's start", "gimp xcf file" + std::string(64, '\0')},
      // SDL_image reads BMPs as well: plain ones and strange ones alike.
      {"a BMP", bmp_file(5, 3)},
      {"a BMP 4096 wide", bmp_file(4096, 1)},
      {"a BMP top row first", bmp_file(5, -3)},
      {"a 32-bit BMP", bmp_file(5, 3, 32)},
      {"a BMP 4097 wide", bmp_file(4097, 1)},
      {"a BMP 4097 tall, top row first", bmp_file(1, -4097)},
      {"a BMP of no width", bmp_file(0, 3)},
      {"a BMP of negative width", bmp_file(-5, 3)},
      {"an 8-bit BMP (a palette)", bmp_file(8, 3, 8)},
      {"an RLE BMP", bmp_file(8, 3, 24, 1)},
      {"a BMP with a row missing", bmp_file(5, 3).substr(0, 54 + 2 * 16)},
      {"a BMP with the bytes at its end", bmp_file(5, 3).replace(10, 4, std::string("\xff\xff\x00\x00", 4))},
      {"a file of 16 MB and a byte",
       png_bytes(dir_.path() / "e.png", 3, 2) + std::string(codec::kMaxFileBytes, '\0')},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(picture_of(bytes), -1);
  }
  // The content decides, not the name: a GIF named .png loads.
  const fs::path gif = dir_.path() / "g.gif";
  testing::write_gif(gif.string(), 4, 3, {{0, 0, 0}, {255, 85, 85}}, std::vector<uint8_t>(12, 1));
  EXPECT_LT(picture_of(read_file(gif)), -1);
  EXPECT_TRUE(host_.boxes().empty());
}

}  // namespace
}  // namespace valkore::testing
