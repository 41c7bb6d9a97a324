// Sound and picture files a player could put in datavalkore/ that the
// libraries' readers crash, hang or spend gigabytes on: each cannot be read
// (a sound gives handle 0, a picture -1, no box), while every shape the
// game's own files have, and its near neighbours, still loads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/sections.h"
#include "game/state/state.h"
#include "platform/codec/codec.h"
#include "platform/headless/headless_host.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_host.h"
#include "tests/robustness/robustness_support.h"
#include "tests/support/pictures.h"
#include "tests/support/sanitizers.h"
#include "tests/support/sounds.h"

namespace valkore::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::string_view_literals;

// What each host made of a sound file: the handle, and for a sound that
// loads, what the library read (the file the codec made of it) and how long
// the SDL host's mixer holds it on the device, in seconds.
struct SoundLoad {
  Num headless = 0;
  int mixer = 0;
  int rate = 0, channels = 0;
  std::string samples;
  double mixer_seconds = 0;
};

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override { start_headless(host_); }
  Num sound(const std::string& bytes) { return load_both(bytes).headless; }
  // The file loaded by the headless host and by the SDL host (its mixer on
  // the dummy audio driver, made at the first sound), which must agree. The
  // codec reads the file as it makes the whole file's bytes.
  SoundLoad load_both(const std::string& bytes) {
    const fs::path file = dir_.path() / "s.wav";
    write_file(file, bytes);
    EXPECT_TRUE(codec::read_sound(file.string()) == codec::plain_wav(bytes))
        << "the reader of the file differs";
    return load_file(file);
  }
  SoundLoad load_file(const fs::path& file) {
    SoundLoad r;
    r.headless = load_sound(file.string());
    if (!mixer_) {
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      mixer_ = std::make_unique<sdl::SdlHost>();
    }
    r.mixer = mixer_->load_sound(file.string());
    EXPECT_EQ(r.headless != 0, r.mixer != 0);
    if (r.mixer == 0) return r;
    const std::optional<std::string> plain = codec::read_sound(file.string());
    SDL_AudioSpec decoded;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (plain && SDL_LoadWAV_RW(SDL_RWFromConstMem(plain->data(), static_cast<int>(plain->size())), 1,
                                &decoded, &buffer, &length)) {
      r.rate = decoded.freq, r.channels = decoded.channels;
      r.samples.assign(reinterpret_cast<const char*>(buffer), length);
      SDL_FreeWAV(buffer);
    }
    // Played, the sound's chunk is on its channel: the samples the mixer's
    // own loader makes of the file given to it.
    mixer_->play_sound(r.mixer);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    const Mix_Chunk* c = Mix_GetChunk(r.mixer - 2);
    if (c && Mix_QuerySpec(&rate, &format, &channels)) {
      r.mixer_seconds = static_cast<double>(c->alen) / (channels * (format & 0xFF) / 8) / rate;
      const std::string given = codec::resample_plain_wav(plain.value_or(""), rate);
      Mix_Chunk* loaded = Mix_LoadWAV_RW(SDL_RWFromConstMem(given.data(), static_cast<int>(given.size())), 1);
      EXPECT_TRUE(loaded && loaded->alen == c->alen && std::equal(c->abuf, c->abuf + c->alen, loaded->abuf))
          << "the mixer does not play what its loader makes of the file";
      if (loaded) Mix_FreeChunk(loaded);
    }
    return r;
  }
  Num picture_of(const std::string& bytes) {
    write_file(dir_.path() / "p.png", bytes);
    return load_picture((dir_.path() / "p.png").string());
  }

  Watchdog watchdog_{120};
  TempFolder dir_;
  HeadlessHost host_;
  std::unique_ptr<sdl::SdlHost> mixer_;
};

// Sample bytes that differ from their neighbours, so that a sample moved or
// lost shows.
std::string ramp(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

TEST_F(HostileFiles, PcmWavFilesLoadByTheRulesOfRiffAndNothingElseDoes) {
  struct Case {
    const char* name;
    std::function<void(WavShape&)> shape;
    bool loads;
    uint32_t frames = 0;  // the sample frames read when it loads (0: the shape's)
  };
  const std::string list_chunk = riff_chunk("LIST", "INFOISFT\x04\0\0\0ours"sv);
  const std::string odd_list_chunk = padded_chunk("LIST", "INFOISFT\x03\0\0\0abc"sv);  // 15 bytes
  const Case cases[] = {
      {"the game's own shape: 16-bit mono at 22050 Hz", [](WavShape&) {}, true},
      {"8-bit stereo at 8000 Hz", [](WavShape& w) { w.bits = 8, w.channels = 2, w.rate = 8000; }, true},
      {"16-bit stereo at 48000 Hz", [](WavShape& w) { w.channels = 2, w.rate = 48000; }, true},
      {"a LIST chunk before fmt", [&](WavShape& w) { w.before_fmt = list_chunk; }, true},
      {"a chunk between fmt and data", [&](WavShape& w) { w.before_data = riff_chunk("cue ", "abcd"); },
       true},
      {"an unknown chunk before fmt", [](WavShape& w) { w.before_fmt = riff_chunk("junk", "ab"); }, true},
      {"extra fmt bytes", [](WavShape& w) { w.fmt_extra = std::string(2, '\0'); }, true},
      {"a data chunk of one frame", [](WavShape& w) { w.frames = 1; }, true},
      {"100 s at 8000 Hz", [](WavShape& w) { w.bits = 8, w.rate = 8000, w.frames = 100 * 8000; }, true},
      // Sounds as long as a sound may be, whatever their files' size.
      {"100 s of 16-bit stereo at 44100 Hz (17.6 MB)",
       [](WavShape& w) { w.channels = 2, w.rate = 44100, w.frames = 100 * 44100; }, true},
      {"100 s of 16-bit stereo at 48000 Hz (19.2 MB)",
       [](WavShape& w) { w.channels = 2, w.rate = 48000, w.frames = 100 * 48000; }, true},
      {"a LIST of 20 MB before fmt and after data",
       [](WavShape& w) {
         w.before_fmt = riff_chunk("LIST", std::string(20 << 20, 'i'));
         w.after_data = w.before_fmt;
       },
       true},
      {"16 MB after the RIFF chunk",
       [](WavShape& w) { w.riff_size = 4 + 24 + 8 + 128, w.after_data = std::string(16 << 20, '\0'); }, true},
      // Empty chunks of no name before fmt: data the last chunk that may be
      // walked, and one past it.
      {"2^21 - 2 empty chunks, fmt, data",
       [](WavShape& w) { w.before_fmt = std::string((codec::kMaxSoundChunks - 2) * 8, '\0'); }, true},
      {"2^21 - 1 empty chunks, fmt, data",
       [](WavShape& w) { w.before_fmt = std::string((codec::kMaxSoundChunks - 1) * 8, '\0'); }, false},
      {"16-bit mono at 16000 Hz", [](WavShape& w) { w.rate = 16000; }, true},
      {"8-bit mono at 32000 Hz", [](WavShape& w) { w.bits = 8, w.rate = 32000; }, true},
      {"8-bit stereo at 11111 Hz", [](WavShape& w) { w.bits = 8, w.channels = 2, w.rate = 11111; }, true},
      // Within 100 Hz of the device's rate, which the mixer takes for the same.
      {"2 s of 16-bit stereo at 22000 Hz",
       [](WavShape& w) { w.channels = 2, w.rate = 22000, w.frames = 44000; }, true},
      {"60 s of 16-bit stereo at 48000 Hz",
       [](WavShape& w) { w.channels = 2, w.rate = 48000, w.frames = 60 * 48000; }, true},
      // Chunks of odd length, each followed by its pad byte.
      {"a chunk of 3 bytes and its pad byte before fmt",
       [](WavShape& w) { w.before_fmt = padded_chunk("junk", "abc"); }, true},
      {"the same without its pad byte", [](WavShape& w) { w.before_fmt = riff_chunk("junk", "abc"); }, false},
      {"a chunk of 3 bytes and its pad byte between fmt and data",
       [](WavShape& w) { w.before_data = padded_chunk("junk", "abc"); }, true},
      {"the same without its pad byte", [](WavShape& w) { w.before_data = riff_chunk("junk", "abc"); },
       false},
      {"a LIST of 15 bytes and its pad byte before fmt", [&](WavShape& w) { w.before_fmt = odd_list_chunk; },
       true},
      {"a LIST of 15 bytes and its pad byte between fmt and data",
       [&](WavShape& w) { w.before_data = odd_list_chunk; }, true},
      {"a fmt chunk of 17 bytes and its pad byte", [](WavShape& w) { w.fmt_extra = "x"; }, true},
      {"63 frames of 8-bit mono, a pad byte, then a LIST",
       [&](WavShape& w) { w.bits = 8, w.frames = 63, w.after_data = list_chunk; }, true},
      // The last chunk of odd length: its pad byte there, left out, or left
      // out but counted in the RIFF size.
      {"63 frames of 8-bit mono at the end, padded",
       [](WavShape& w) { w.bits = 8, w.frames = 63, w.pad_at_end = true; }, true},
      {"63 frames of 8-bit mono at the end, no pad byte", [](WavShape& w) { w.bits = 8, w.frames = 63; },
       true},
      {"63 frames of 8-bit mono at the end, no pad byte but counted",
       [](WavShape& w) { w.bits = 8, w.frames = 63, w.riff_size = 4 + 24 + 8 + 64; }, true},
      {"a 3-byte chunk after data at the end, no pad byte",
       [](WavShape& w) { w.after_data = riff_chunk("junk", "abc"); }, true},
      {"a RIFF size a byte beyond the file", [](WavShape& w) { w.riff_size = 4 + 24 + 8 + 128 + 1; }, true},
      {"a RIFF size two bytes beyond the file", [](WavShape& w) { w.riff_size = 4 + 24 + 8 + 128 + 2; },
       false},
      // Chunks in any order; what follows fmt and data is not read.
      {"data before fmt", [](WavShape& w) { w.data_first = true; }, true},
      {"63 frames of 8-bit mono, a pad byte, a 3-byte chunk without its pad byte, then fmt",
       [](WavShape& w) {
         w.data_first = true, w.bits = 8, w.frames = 63, w.before_fmt = riff_chunk("junk", "abc");
       },
       false},
      {"63 frames of 8-bit mono, a pad byte, a 3-byte chunk and its pad byte, then fmt",
       [](WavShape& w) {
         w.data_first = true, w.bits = 8, w.frames = 63, w.before_fmt = padded_chunk("junk", "abc");
       },
       true},
      {"a chunk after data longer than the file", [](WavShape& w) { w.after_data = "LIST\xff\xff\xff\x7f"; },
       true},
      {"a second data chunk after the first", [](WavShape& w) { w.after_data = riff_chunk("data", "abcd"); },
       true},
      // A part of a frame at the end of data is not read.
      {"10 frames of 16-bit stereo and 3 bytes", [](WavShape& w) { w.channels = 2, w.data = ramp(43); }, true,
       10},
      // Extensible PCM: the same samples behind a longer fmt chunk.
      {"extensible 16-bit mono", [](WavShape& w) { make_extensible(w, 16, 0x4); }, true},
      {"extensible 16-bit stereo at 44100 Hz",
       [](WavShape& w) { w.channels = 2, w.rate = 44100, make_extensible(w, 16, 0x3); }, true},
      {"extensible 8-bit mono at 11025 Hz",
       [](WavShape& w) { w.bits = 8, w.rate = 11025, make_extensible(w, 8, 0); }, true},
      {"extensible 8-bit stereo", [](WavShape& w) { w.bits = 8, w.channels = 2, make_extensible(w, 8, 0x3); },
       true},
      {"extensible, 12 bits of 16 that count", [](WavShape& w) { make_extensible(w, 12, 0x4); }, true},
      {"extensible, more fmt bytes after its own",
       [](WavShape& w) { make_extensible(w, 16, 0x4, kPcmSubformat, 24), w.fmt_extra += "xy"; }, true},
      {"extensible without its 24 more bytes", [](WavShape& w) { w.format = 0xFFFE; }, false},
      {"extensible, 2 bytes of its sub-format missing",
       [](WavShape& w) { make_extensible(w, 16, 0x4), w.fmt_extra.resize(22); }, false},
      {"extensible that counts 0 more bytes",
       [](WavShape& w) { make_extensible(w, 16, 0x4, kPcmSubformat, 0); }, false},
      {"extensible, 17 bits of 16 that count", [](WavShape& w) { make_extensible(w, 17, 0x4); }, false},
      {"extensible 32-bit float",
       [](WavShape& w) { w.bits = 32, make_extensible(w, 32, 0x4, kFloatSubformat); }, false},
      {"extensible float sub-format of 16 bits",
       [](WavShape& w) { make_extensible(w, 16, 0x4, kFloatSubformat); }, false},
      {"extensible 24-bit PCM", [](WavShape& w) { w.bits = 24, make_extensible(w, 24, 0x4); }, false},
      {"extensible PCM of 3 channels", [](WavShape& w) { w.channels = 3, make_extensible(w, 16, 0x7); },
       false},
      {"extensible PCM at 7999 Hz", [](WavShape& w) { w.rate = 7999, make_extensible(w, 16, 0x4); }, false},
      {"extensible PCM with a block size the fields do not give",
       [](WavShape& w) { w.block = 4, make_extensible(w, 16, 0x4); }, false},
      // What cannot be read.
      {"180 s at 8000 Hz", [](WavShape& w) { w.bits = 8, w.rate = 8000, w.frames = 180 * 8000; }, false},
      {"100 s and a frame", [](WavShape& w) { w.bits = 8, w.rate = 8000, w.frames = 100 * 8000 + 1; }, false},
      {"100 s and a frame of 16-bit stereo at 44100 Hz",
       [](WavShape& w) { w.channels = 2, w.rate = 44100, w.frames = 100 * 44100 + 1; }, false},
      {"MS ADPCM with its block size", [](WavShape& w) { w.format = 2, w.bits = 4, w.block = 256; }, false},
      {"IMA ADPCM without a block size", [](WavShape& w) { w.format = 0x11, w.bits = 4, w.block = 0; },
       false},
      {"32-bit float", [](WavShape& w) { w.format = 3, w.bits = 32; }, false},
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
      {"a data chunk longer than the file", [](WavShape& w) { w.data_length = 0xFFFFFF00; }, false},
      {"a data chunk a byte longer than the file", [](WavShape& w) { w.data_length = 129; }, false},
      {"an empty data chunk", [](WavShape& w) { w.frames = 0; }, false},
      {"a data chunk shorter than a frame", [](WavShape& w) { w.data = "x"; }, false},
      {"a RIFF size beyond the file", [](WavShape& w) { w.riff_size = 0x7FFFFFFF; }, false},
      {"a RIFF size that ends inside data", [](WavShape& w) { w.riff_size = 4 + 24 + 8 + 10; }, false},
      {"a chunk between fmt and data longer than the file",
       [](WavShape& w) { w.before_data = "cue \xff\xff\xff\x7f"; }, false},
      {"data before fmt, fmt longer than the file",
       [](WavShape& w) { w.data_first = true, w.before_fmt = "fmt \xff\xff\xff\x7f"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavShape w;
    c.shape(w);
    if (w.data.empty()) w.data = ramp(size_t{w.frames} * w.channels * w.bits / 8);
    const SoundLoad r = load_both(wav_file(w));
    EXPECT_EQ(r.headless != 0, c.loads);
    if (!c.loads || r.mixer == 0) continue;
    // The library reads the shape's samples, in its format.
    const uint32_t frames = c.frames ? c.frames : w.frames;
    EXPECT_EQ(r.rate, static_cast<int>(w.rate));
    EXPECT_EQ(r.channels, static_cast<int>(w.channels));
    EXPECT_TRUE(r.samples == w.data.substr(0, size_t{frames} * w.channels * w.bits / 8));
    // On the device the sound lasts as long as it does, whatever its rate
    // (to a frame of the device's), so it plays at its own pitch.
    EXPECT_NEAR(r.mixer_seconds, static_cast<double>(frames) / w.rate, 1.0 / 22050);
    EXPECT_GT(r.mixer_seconds, 0);
  }
  // Bytes after the RIFF chunk are not read.
  EXPECT_NE(sound(wav_file({}) + "tail"), 0);
  EXPECT_TRUE(host_.boxes().empty());
}

TEST_F(HostileFiles, OtherSoundFilesCannotBeRead) {
  const std::string pcm = wav_file({});
  const std::string fmt_chunk = pcm.substr(12, 24), data_chunk = pcm.substr(36);
  // A file of these chunks.
  auto riff = [](const std::string& chunks) {
    std::string f = "RIFF";
    put_le(f, 4 + chunks.size(), 4);
    return f + "WAVE" + chunks;
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"the beep that crashed the start (MS ADPCM, no block size)", adpcm_wav_without_block_size()},
      // The reader takes 16 bytes of "fmt " whatever its length.
      {"a fmt chunk of 14 bytes", riff(riff_chunk("fmt ", fmt_chunk.substr(8, 14)) + data_chunk)},
      {"a fmt chunk and no data", riff(fmt_chunk + riff_chunk("LIST", "INFO"))},
      {"a data chunk and no fmt", riff(riff_chunk("LIST", "INFO") + data_chunk)},
      {"RIFF without a size", "RIFFWAVE" + pcm.substr(12)},
      {"AIFF, which the mixer reads",
       "FORM\0\0\0\x20"
       "AIFFCOMM"s +
           std::string(24, '\0')},
      {"VOC, which the mixer reads", "Creative Voice File\x1a" + std::string(12, '\0')},
      {"Ogg", "OggS" + std::string(60, '\0')},
      {"nothing", ""},
      {"the RIFF header alone", pcm.substr(0, 12)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const SoundLoad r = load_both(bytes);
    EXPECT_EQ(r.headless, 0);
    EXPECT_EQ(r.mixer, 0);
  }
  EXPECT_TRUE(host_.boxes().empty());
}

// The game's own sounds reach the mixer as its loader makes them, and the
// codec's reader makes of each what it makes of the whole file.
TEST_F(HostileFiles, TheShippedSoundsReachTheMixerAsItsLoaderMakesThem) {
  for (const std::string& name : kSoundFiles) {
    SCOPED_TRACE(name);
    EXPECT_NE(load_both(read_file(fs::path(VALKORE_SOURCE_DIR) / "datavalkore" / name)).mixer, 0);
  }
}

// The bytes this process has read from files (and pipes) so far.
uint64_t bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

// A file of `head`, then `hole` bytes of zeros that the disk does not hold,
// then `tail`.
void write_sparse(const fs::path& file, const std::string& head, uint64_t hole, const std::string& tail) {
  write_file(file, head);
  fs::resize_file(file, head.size() + hole);
  std::ofstream(file, std::ios::binary | std::ios::app)
      .write(tail.data(), static_cast<std::streamsize>(tail.size()));
}

// A sound costs its length alone: a chunk skipped is passed over unread,
// however long, and the samples of a sound too long are never read, so a
// huge file (here of holes) loads or is refused from a few reads.
TEST_F(HostileFiles, WhatASoundDoesNotTakeIsNotRead) {
  const std::string pcm = wav_file({});
  const std::string fmt = pcm.substr(12, 24), data = pcm.substr(36);
  constexpr uint64_t kHuge = uint64_t{3} << 30;
  auto header = [](const std::string& id, uint64_t length) {
    std::string h = id;
    put_le(h, length, 4);
    return h;
  };
  // A RIFF file of head, the hole and tail.
  auto riff = [](const std::string& head, uint64_t hole, const std::string& tail) {
    std::string r = "RIFF";
    put_le(r, 4 + head.size() + hole + tail.size(), 4);
    return r + "WAVE" + head;
  };
  WavShape too_long;
  too_long.channels = 2, too_long.rate = 48000, too_long.frames = 0;
  const std::string too_long_fmt = wav_file(too_long).substr(12, 24);
  const uint64_t too_long_bytes = (uint64_t{100} * 48000 + 1) * 4;
  const struct {
    const char* name;
    std::string head;
    uint64_t hole;
    std::string tail;
    bool loads;
    uint64_t most_read;  // by the three reads of load_file
  } cases[] = {
      {"a LIST of 3 GB before fmt", header("LIST", kHuge), kHuge, fmt + data, true, 1 << 20},
      {"a LIST of 3 GB between fmt and data", fmt + header("LIST", kHuge), kHuge, data, true, 1 << 20},
      {"data, a LIST of 3 GB, fmt", data + header("LIST", kHuge), kHuge, fmt, true, 1 << 20},
      {"100 s and a frame of 16-bit stereo at 48000 Hz", too_long_fmt + header("data", too_long_bytes),
       too_long_bytes, "", false, 1 << 20},
      // Empty chunks of no name, 400 million of them: the walk stops at the
      // bound, having read them twice (one walk a host).
      {"3 GB of empty chunks before fmt", "", kHuge, fmt + data, false,
       2 * (codec::kMaxSoundChunks * 8 + (1 << 20))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_.path() / "sparse.wav";
    write_sparse(file, riff(c.head, c.hole, c.tail), c.hole, c.tail);
    const uint64_t before = bytes_read();
    const SoundLoad r = load_file(file);
    EXPECT_LT(bytes_read() - before, c.most_read);
    EXPECT_EQ(r.headless != 0, c.loads);
    if (c.loads) {
      EXPECT_NEAR(r.mixer_seconds, 64.0 / 22050, 1.0 / 22050);
    }
    fs::remove(file);
  }
  EXPECT_TRUE(host_.boxes().empty());
}

// A FIFO in place of a sound or a picture blocked the start for ever, and a
// device may never end: each cannot be read, and the game starts.
TEST(HostileFilesInTheGame, AFifoOrADeviceInPlaceOfASoundOrAPictureCannotBeReadAndTheGameStarts) {
  Watchdog watchdog(120);
  ProgramFolder folder(DataPictures::blocks);
  // Two reactor overlays: the game sets no transparent colour on them, which
  // would raise a box for a picture that cannot be read.
  for (const char* name : {"music.wav", "reacteurg.png"}) {
    fs::remove(folder.data() / name);
    ASSERT_EQ(::mkfifo((folder.data() / name).c_str(), 0644), 0);
  }
  for (const char* name : {"beep.wav", "reacteurc.png"}) {
    fs::remove(folder.data() / name);
    fs::create_symlink("/dev/zero", folder.data() / name);
  }
  HeadlessHost host;
  PlayOptions o;
  o.max_frames = 1;
  o.allow_esc = false;
  const PlayStats stats = play(host, o);
  EXPECT_EQ(stats.frames, 1);
  EXPECT_EQ(g.snd_music, 0);
  EXPECT_EQ(g.snd_beep, 0);
  EXPECT_EQ(host.loaded_sounds().size(), kSoundFiles.size() - 2);
  EXPECT_EQ(g.img_reactor_left, -1);
  EXPECT_EQ(g.img_reactor_center, -1);
  EXPECT_LT(g.img_reactor_right, -1);
  EXPECT_TRUE(host.boxes().empty());
}

// In the data folder: the beep that crashed the start leaves its handle 0,
// and the game loads every other sound and plays on; a beep with a chunk of
// odd length and its pad byte, as editors write them, loads and sounds when
// a game starts. A music as long as a sound may be, in a file larger than
// any other bound of the game's files (17.6 MB), loads and the game loops
// it from the new game on; a frame longer, it is silent.
TEST(HostileFilesInTheGame, ASoundTheReaderCannotTakeLeavesItsHandleZeroAndOneItCanSounds) {
  WavShape padded;
  padded.before_fmt = padded_chunk("junk", "abc");
  WavShape longest;
  longest.channels = 2, longest.rate = 44100, longest.frames = 100 * 44100;
  WavShape too_long = longest;
  ++too_long.frames;
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    bool loads;
    Num* handle;                   // where the game keeps the sound's handle
    HeadlessHost::SoundOp played;  // what the game does with it in a game
  };
  const Case cases[] = {
      {"MS ADPCM beep", "beep.wav", adpcm_wav_without_block_size(), false, &g.snd_beep,
       HeadlessHost::SoundOp::play},
      {"padded beep", "beep.wav", wav_file(padded), true, &g.snd_beep, HeadlessHost::SoundOp::play},
      {"100 s music", "music.wav", wav_file(longest), true, &g.snd_music, HeadlessHost::SoundOp::loop},
      {"100 s and a frame of music", "music.wav", wav_file(too_long), false, &g.snd_music,
       HeadlessHost::SoundOp::loop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog watchdog(120);
    ProgramFolder folder(DataPictures::blocks);
    write_file(folder.data() / c.file, c.bytes);
    HeadlessHost host;
    PlayOptions o;
    o.max_frames = 600;
    o.allow_esc = false;
    const PlayStats stats = play(host, o);
    EXPECT_EQ(*c.handle != 0, c.loads);
    EXPECT_EQ(host.loaded_sounds().size(), kSoundFiles.size() - (c.loads ? 0 : 1));
    EXPECT_TRUE(host.boxes().empty());
    EXPECT_EQ(stats.frames, 600);
    const auto& events = host.sound_events();
    EXPECT_EQ(std::any_of(events.begin(), events.end(),
                          [&](const HeadlessHost::SoundEvent& e) {
                            return e.op == c.played && *c.handle != 0 && e.handle == *c.handle;
                          }),
              c.loads);
  }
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

// What a start in a process of its own cost, and the numbers it handed back.
struct StartCost {
  std::vector<int> results;
  double cpu = 0, wall = 0, megabytes = 0;
};

// Runs `body` in a forked child, which fills `count` results, and measures
// the child by its own account (wait4): processor time and peak resident size.
StartCost start_in_child(size_t count, const std::function<void(int* result)>& body) {
  StartCost cost;
  cost.results.assign(count, -1);
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::abort();
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    ::alarm(100);  // the watchdog's handler ends a child that hangs
    std::vector<int> result(count, -1);
    body(result.data());
    const auto bytes = static_cast<ssize_t>(count * sizeof(int));
    ::_exit(::write(pipe_fds[1], result.data(), static_cast<size_t>(bytes)) == bytes ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  const auto bytes = static_cast<ssize_t>(count * sizeof(int));
  const ssize_t got = ::read(pipe_fds[0], cost.results.data(), static_cast<size_t>(bytes));
  ::close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  EXPECT_EQ(::wait4(child, &status, 0, &usage), child);
  cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(got, bytes);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  cost.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  cost.megabytes = static_cast<double>(usage.ru_maxrss) / 1024;
  return cost;
}

// The start of `body` (start_in_child) within 5 s of processor time and
// 300 MB, the bounds of the start, in the build players get; CMake runs these
// tests alone there. Work beside the test (another build) only adds to the
// processor time, so a start over a bound is measured again, up to three
// times, and the last is judged. Under the sanitizers the figures are theirs:
// recorded, not bounded. The figures are the test's properties, named with
// `suffix`.
StartCost start_within_bounds(const std::string& suffix, size_t count,
                              const std::function<void(int* result)>& body) {
  constexpr double kCpuSeconds = 5, kMegabytes = 300;
  StartCost cost;
  for (int attempt = 0; attempt < 3; ++attempt) {
    cost = start_in_child(count, body);
    std::printf("the start%s: %.2f s of processor time (%.2f s on the clock), %.0f MB at most\n",
                suffix.c_str(), cost.cpu, cost.wall, cost.megabytes);
    if (kSanitized || (cost.cpu < kCpuSeconds && cost.megabytes < kMegabytes)) break;
  }
  ::testing::Test::RecordProperty("start_cpu_ms" + suffix, static_cast<int>(cost.cpu * 1000));
  ::testing::Test::RecordProperty("start_wall_ms" + suffix, static_cast<int>(cost.wall * 1000));
  ::testing::Test::RecordProperty("start_peak_rss_mb" + suffix, static_cast<int>(cost.megabytes));
  if (!kSanitized) {
    EXPECT_LT(cost.cpu, kCpuSeconds) << "seconds of processor time";
    EXPECT_LT(cost.megabytes, kMegabytes);
  }
  return cost;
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

  const StartCost cost = start_within_bounds("", 3, [&](int* result) {
    HeadlessHost host;
    PlayOptions o;
    o.max_frames = 1;
    o.allow_esc = false;
    const PlayStats stats = play(host, o);
    int largest = 0;
    for (int h = -2; const Image* img = picture(h); --h)
      largest += img->width == kSide && img->height == kSide;
    result[0] = largest;
    result[1] = static_cast<int>(host.boxes().size());
    result[2] = stats.frames;
  });
  EXPECT_EQ(cost.results[0], static_cast<int>(kPictureFiles.size())) << "pictures of 512 by 512 loaded";
  EXPECT_EQ(cost.results[1], 0) << "boxes";
  EXPECT_EQ(cost.results[2], 1) << "frames";
}

// The start with every one of the 23 sounds as long as a sound may be,
// behind as many chunks as may be walked, in a process of its own on the
// real host (SDL's dummy video and audio drivers), up to the check screen:
// every sound loads, and the start stays within 5 s of processor time and
// 300 MB resident. The host holds each sound at the device's format,
// 8.8 MB. The shapes that cost most: 16-bit stereo at 44.1 kHz, which the
// mixer's loader held at its whole unconverted length (17.6 MB; 429 MB at
// the start), and 16-bit stereo at 48 kHz, the largest file (19.2 MB), made
// at the device's rate first: the largest peak of one load.
TEST(HostileFilesInTheGame, EverySoundAtTheLongestLengthStartsWithinFiveSecondsAnd300Mb) {
  Watchdog watchdog(120);
  for (const uint32_t rate : {44100u, 48000u}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    ProgramFolder folder(DataPictures::blocks);
    const fs::path longest = folder.path() / "longest.wav";
    {
      // Written a piece at a time: what the test holds, the child holds too.
      WavShape w;
      w.channels = 2, w.rate = rate, w.frames = 0;
      w.before_fmt = std::string((codec::kMaxSoundChunks - 2) * 8, '\0');
      const uint64_t bytes = uint64_t{100} * rate * 4;
      w.data_length = static_cast<int64_t>(bytes);
      w.riff_size = static_cast<int64_t>(4 + w.before_fmt.size() + 24 + 8 + bytes);
      std::ofstream out(longest, std::ios::binary);
      const std::string head = wav_file(w);
      out.write(head.data(), static_cast<std::streamsize>(head.size()));
      const std::string piece = ramp(4 << 20);
      for (uint64_t left = bytes; left > 0; left -= std::min<uint64_t>(left, piece.size()))
        out.write(piece.data(), static_cast<std::streamsize>(std::min<uint64_t>(left, piece.size())));
    }
    for (const std::string& name : kSoundFiles) {
      fs::remove(folder.data() / name);
      fs::create_hard_link(longest, folder.data() / name);
    }

    const StartCost cost = start_within_bounds("_" + std::to_string(rate / 1000), 2, [&](int* result) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      result[1] = sdl::run_sdl_program([&] {
        for (Section s = Section::screen_setup; s != Section::boot_screen;) s = run_section(s);
        result[0] = 0;
#define PICTURE(field, file, key)
#define PICTURE_SLOT(field, slot, file, key)
#define SOUND(field, file) result[0] += g.field != 0;
#include "game/state/assets.def"
#undef PICTURE
#undef PICTURE_SLOT
#undef SOUND
      });
    });
    EXPECT_EQ(cost.results[0], static_cast<int>(kSoundFiles.size())) << "sounds of 100 s loaded";
    EXPECT_EQ(cost.results[1], 0) << "exit status";
  }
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
