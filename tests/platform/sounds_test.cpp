// A sound made at the device's rate: the same sound, at its own pitch and
// length, in the frames of the new rate.
#include "tests/support/sounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>

#include "platform/codec/codec.h"

namespace valkore {
namespace {

using testing::put_le;
using testing::WavShape;

uint32_t le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(s[at + k]);
  return v;
}

// A sample of a plain file as a value from -1 to 1.
double sample_at(const std::string& plain, uint32_t bits, size_t index) {
  if (bits == 8) return (static_cast<uint8_t>(plain[44 + index]) - 128) / 128.0;
  return static_cast<int16_t>(le(plain, 44 + 2 * index, 2)) / 32768.0;
}

// The plain file of `frames` frames at `rate` of a tone of `hz`, its
// channels a quarter of a period apart, as loud as `peak` of the most the
// bits hold.
std::string tone(uint32_t rate, uint32_t channels, uint32_t bits, uint32_t frames, double hz, double peak) {
  WavShape w;
  w.rate = rate, w.channels = channels, w.bits = bits, w.frames = frames;
  for (uint32_t k = 0; k < frames; ++k) {
    for (uint32_t c = 0; c < channels; ++c) {
      const double v = peak * std::sin(2 * std::numbers::pi * hz * k / rate + c * std::numbers::pi / 2);
      if (bits == 8) {
        w.data.push_back(static_cast<char>(std::lround(128 + 128 * v)));
      } else {
        put_le(w.data, static_cast<uint16_t>(std::lround(32768 * v)), 2);
      }
    }
  }
  return *codec::plain_wav(testing::wav_file(w));
}

TEST(Resample, AToneKeepsItsPitchAndLengthAtTheDevicesRate) {
  constexpr int kDevice = 22050;
  constexpr double kHz = 441, kPeak = 0.75;
  for (uint32_t rate : {8000u, 16000u, 22000u, 32000u, 48000u}) {
    for (uint32_t channels : {1u, 2u}) {
      for (uint32_t bits : {8u, 16u}) {
        SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels, " +
                     std::to_string(bits) + " bits");
        const uint32_t frames = rate / 2;  // half a second
        const std::string in = tone(rate, channels, bits, frames, kHz, kPeak);
        const std::string out = codec::resample_plain_wav(in, kDevice);
        // A plain file at the device's rate, of the same channels and bits.
        ASSERT_EQ(codec::plain_wav(out), out);
        EXPECT_EQ(le(out, 22, 2), channels);
        EXPECT_EQ(le(out, 24, 4), static_cast<uint32_t>(kDevice));
        EXPECT_EQ(le(out, 34, 2), bits);
        const uint32_t out_frames = le(out, 40, 4) / (channels * bits / 8);
        EXPECT_EQ(out_frames, static_cast<uint32_t>(kDevice / 2));
        // The same tone: linear interpolation is off by at most an eighth of
        // the square of the file's step in phase, and rounding by a step of
        // the bits. Past the time of the file's last frame, that frame holds.
        const double step = 2 * std::numbers::pi * kHz / rate;
        const double within = kPeak * step * step / 8 + (bits == 8 ? 1.5 / 128 : 1.5 / 32768);
        double worst = 0;
        int held = 0;
        for (uint32_t j = 0; j < out_frames; ++j) {
          const bool past = uint64_t{j} * rate > uint64_t{frames - 1} * kDevice;
          held += past;
          for (uint32_t c = 0; c < channels; ++c) {
            const double got = sample_at(out, bits, size_t{j} * channels + c);
            if (past) {
              EXPECT_EQ(got, sample_at(in, bits, size_t{frames - 1} * channels + c));
              continue;
            }
            const double want =
                kPeak * std::sin(2 * std::numbers::pi * kHz * j / kDevice + c * std::numbers::pi / 2);
            worst = std::max(worst, std::abs(got - want));
          }
        }
        EXPECT_LE(worst, within);
        EXPECT_LE(held, 2);
      }
    }
  }
}

TEST(Resample, TheFrameCountIsTheLengthRoundedToTheDevicesFrames) {
  const struct {
    uint32_t rate, frames;
    int device;
    uint32_t want;
  } cases[] = {
      {8000, 1000, 22050, 2756},               // 2756.25
      {48000, 1000, 22050, 459},               // 459.375
      {32000, 3, 22050, 2},                    // 2.07
      {8820, 1, 22050, 3},                     // 2.5, rounded up
      {48000, 1, 22050, 1},                    // 0.46: a sound keeps a frame
      {22050, 1000, 48000, 2177},              // 2176.87
      {8000, 100 * 8000, 22050, 100 * 22050},  // the longest sound keeps its length
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.frames) + " frames");
    for (uint32_t bits : {8u, 16u}) {
      const std::string out = codec::resample_plain_wav(tone(c.rate, 1, bits, c.frames, 100, 0.5), c.device);
      EXPECT_EQ(le(out, 40, 4), c.want * bits / 8);
      // An odd count of 8-bit samples is followed by its pad byte.
      EXPECT_EQ(out.size(), 44 + c.want * bits / 8 + c.want * bits / 8 % 2);
      EXPECT_EQ(codec::plain_wav(out), out);
    }
  }
}

TEST(Resample, RatesTheMixerConvertsExactlyGoThroughAsTheyAre) {
  const struct {
    uint32_t rate;
    int device;
  } cases[] = {{22050, 22050}, {11025, 22050}, {44100, 22050}, {44100, 11025}, {12000, 48000},
               {48000, 48000}, {22050, 44100}, {8000, 0},      {8000, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz on a device of " + std::to_string(c.device));
    const std::string in = tone(c.rate, 2, 16, 1001, 300, 0.5);
    EXPECT_EQ(codec::resample_plain_wav(in, c.device), in);
  }
  // The game's own sounds, all at 22050 Hz.
  int shipped = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(VALKORE_SOURCE_DIR) / "datavalkore")) {
    if (entry.path().extension() != ".wav") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::optional<std::string> plain = codec::read_sound(entry.path().string());
    ASSERT_TRUE(plain);
    EXPECT_EQ(codec::resample_plain_wav(*plain, 22050), *plain);
    ++shipped;
  }
  EXPECT_GT(shipped, 0);
  // Bytes that are not a plain file come back as they are.
  for (const std::string& bytes : {std::string(), std::string(43, 'x'), std::string(100, '\0')})
    EXPECT_EQ(codec::resample_plain_wav(bytes, 22050), bytes);
}

}  // namespace
}  // namespace valkore
