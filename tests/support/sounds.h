// The test sounds: WAV files of any shape, whose header fields may be set
// even to what such a file must not say, and the short silent WAV that
// every host loads. The writers are header-only, so that programs beside
// the test library (the fuzz seeds) can write them too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace valkore::testing {

// `v` as `bytes` little-endian bytes at the end of `s`.
inline void put_le(std::string& s, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}

// A RIFF chunk: id, length, body (no pad byte).
inline std::string riff_chunk(std::string_view id, std::string_view body) {
  std::string c(id);
  put_le(c, body.size(), 4);
  c += body;
  return c;
}

// The same with the pad byte that RIFF puts after a body of odd length.
inline std::string padded_chunk(std::string_view id, std::string_view body) {
  std::string c = riff_chunk(id, body);
  if (body.size() % 2) c.push_back('\0');
  return c;
}

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT: sub-formats of an extensible WAV.
inline constexpr std::string_view kPcmSubformat("\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16);
inline constexpr std::string_view kFloatSubformat("\x03\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16);

struct WavShape {
  uint32_t format = 1, channels = 1, rate = 22050, bits = 16;
  int64_t block = -1, byte_rate = -1;               // -1: what the fields above imply
  std::string fmt_extra;                            // bytes after the 16 of "fmt "
  std::string before_fmt, before_data, after_data;  // whole chunks
  bool data_first = false;   // before_data and data, then before_fmt and "fmt ", then after_data
  uint32_t frames = 64;      // silent sample frames in the data chunk
  std::string data;          // else these bytes (when not empty)
  int64_t data_length = -1;  // the length the data chunk claims (-1: its own)
  // A data chunk of odd length is followed by its pad byte when chunks
  // follow it; at the end of the file only when this is set.
  bool pad_at_end = false;
  int64_t riff_size = -1;  // the size the RIFF header claims (-1: the file's)
};

// Makes `w` extensible (format 0xFFFE), its "fmt " followed by the count of
// the bytes that follow, the bits of a sample that count, the speakers and
// the sub-format.
inline void make_extensible(WavShape& w, uint32_t valid_bits, uint32_t speakers,
                            std::string_view subformat = kPcmSubformat, uint32_t count = 22) {
  w.format = 0xFFFE;
  w.fmt_extra.clear();
  put_le(w.fmt_extra, count, 2);
  put_le(w.fmt_extra, valid_bits, 2);
  put_le(w.fmt_extra, speakers, 4);
  w.fmt_extra += subformat;
}

inline std::string wav_file(const WavShape& w) {
  const uint64_t block = w.block >= 0 ? uint64_t(w.block) : w.channels * w.bits / 8;
  const uint64_t byte_rate = w.byte_rate >= 0 ? uint64_t(w.byte_rate) : w.rate * block;
  std::string fmt;
  put_le(fmt, w.format, 2);
  put_le(fmt, w.channels, 2);
  put_le(fmt, w.rate, 4);
  put_le(fmt, byte_rate, 4);
  put_le(fmt, block, 2);
  put_le(fmt, w.bits, 2);
  fmt += w.fmt_extra;
  const std::string samples = w.data.empty() ? std::string(w.frames * block, '\0') : w.data;
  std::string data = "data";
  put_le(data, w.data_length >= 0 ? uint64_t(w.data_length) : samples.size(), 4);
  data += samples;
  const std::string fmt_part = w.before_fmt + padded_chunk("fmt ", fmt);
  const bool data_last = !w.data_first && w.after_data.empty();
  if (samples.size() % 2 && (!data_last || w.pad_at_end)) data.push_back('\0');
  const std::string data_part = w.before_data + data;
  const std::string body =
      "WAVE" + (w.data_first ? data_part + fmt_part : fmt_part + data_part) + w.after_data;
  std::string file = "RIFF";
  put_le(file, w.riff_size >= 0 ? uint64_t(w.riff_size) : body.size(), 4);
  return file + body;
}

// The 2 KB beep.wav that crashed the program at its start (SIGFPE in SDL's
// WAV reader): MS ADPCM whose header gives 0 bytes per block.
inline std::string adpcm_wav_without_block_size() {
  WavShape w;
  w.format = 2;
  w.bits = 4;
  w.block = 0;
  w.byte_rate = 11025;
  put_le(w.fmt_extra, 32, 2);    // 32 more bytes:
  put_le(w.fmt_extra, 1012, 2);  // samples per block,
  put_le(w.fmt_extra, 7, 2);     // 7 coefficient pairs
  w.fmt_extra += std::string(28, '\0');
  w.data = std::string(1900, '\0');
  return wav_file(w);
}

// 64 frames of 16-bit stereo silence at 22,050 Hz, as the bytes of a file.
inline std::string wav_bytes() {
  WavShape w;
  w.channels = 2;
  return wav_file(w);
}

void write_wav(const std::filesystem::path& path);

}  // namespace valkore::testing
