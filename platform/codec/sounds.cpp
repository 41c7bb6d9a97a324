// Sounds: the WAV file walked chunk by chunk as RIFF lays it out, then
// rewritten in the one plain shape that SDL's WAV reader is safe on.
//
// SDL's reader trusts the header: a compressed format whose block size is 0
// divides by it, a "fmt " chunk shorter than 16 bytes is read past its end,
// a chunk longer than the file is allocated whole before its bytes are
// found missing, and a rate far from the device's overruns the mixer's
// table of conversion steps. It also skips no pad bytes, and takes only
// "fact" and "LIST" chunks before "fmt " and "fmt " before "data". So it
// never sees the file itself: it gets one of our own making, a "fmt " of 16
// bytes for plain PCM and a "data" of the whole sample frames the check
// accepted, and reads exactly that.
//
// The mixer changes a sound's rate to the device's only by halving or
// doubling it, as often as fits, and plays what is left over at the wrong
// speed: a sound at 8000 Hz on a device of 22050 Hz becomes 16000 Hz and
// runs 27% short. Such a sound is made at the device's rate here first.
//
// The mixer's loader converts into room for the unconverted length times
// its growth, and keeps all of it: a sound at 44.1 kHz, halved, holds twice
// what it plays. The samples are converted here by the same steps of SDL,
// and kept in a buffer of the length they come to.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/codec/codec.h"
#include "platform/codec/input_file.h"

namespace valkore::codec {
namespace {

uint32_t le16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

void put_le(std::string& s, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}

constexpr uint32_t kFormatPcm = 1, kFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM: the sub-format of an extensible file of PCM.
constexpr std::string_view kPcmSubformat("\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 16);

struct Chunk {
  size_t body = 0;    // where its bytes start
  size_t length = 0;  // how many
};

struct Pcm {
  uint32_t channels = 0, rate = 0, bits = 0;
  uint32_t block() const { return channels * bits / 8; }
};

// The PCM a "fmt " chunk describes, when it is one the library reads: plain
// PCM, or extensible with the PCM sub-format; 1 or 2 channels of 8 or 16
// bits at 8000 to 48000 Hz, with the block size and byte rate they imply.
std::optional<Pcm> pcm_of(std::string_view fmt) {
  if (fmt.size() < 16) return std::nullopt;
  const uint32_t format = le16(fmt, 0), byte_rate = le32(fmt, 8), block = le16(fmt, 12);
  const Pcm p{le16(fmt, 2), le32(fmt, 4), le16(fmt, 14)};
  if (format == kFormatExtensible) {
    // 22 more bytes: the bits of a sample that count, which speakers, the sub-format.
    if (fmt.size() < 40 || le16(fmt, 16) < 22 || le16(fmt, 18) > p.bits ||
        fmt.substr(24, 16) != kPcmSubformat)
      return std::nullopt;
  } else if (format != kFormatPcm) {
    return std::nullopt;
  }
  if (p.channels < 1 || p.channels > 2 || (p.bits != 8 && p.bits != 16)) return std::nullopt;
  if (p.rate < 8000 || p.rate > 48000 || block != p.block() || byte_rate != p.rate * block)
    return std::nullopt;
  return p;
}

// The 44 bytes before `n` bytes of samples in a plain file: a "fmt " of 16
// bytes for plain PCM, then the "data" chunk's header (its pad byte, when n
// is odd, counted in the RIFF size).
std::string plain_header(const Pcm& p, uint32_t n) {
  std::string head = "RIFF";
  put_le(head, 4 + 24 + 8 + n + n % 2, 4);
  head += "WAVEfmt ";
  put_le(head, 16, 4);
  put_le(head, kFormatPcm, 2);
  put_le(head, p.channels, 2);
  put_le(head, p.rate, 4);
  put_le(head, p.rate * p.block(), 4);
  put_le(head, p.block(), 2);
  put_le(head, p.bits, 2);
  head += "data";
  put_le(head, n, 4);
  return head;
}

// True when one rate is the other times a power of two (1 included).
bool power_of_two_apart(uint64_t a, uint64_t b) {
  if (a > b) std::swap(a, b);
  while (a < b) a *= 2;
  return a == b;
}

// Where the samples of a WAV file lie: its PCM format, and the whole
// sample frames of its "data" chunk, `bytes` of them from `at`.
struct Sound {
  Pcm pcm;
  size_t at = 0;
  uint32_t bytes = 0;
};

// The sound of a WAV file of `size` bytes, walked chunk by chunk by the
// rules of RIFF, or nothing when it is not one the game can play.
// `read(at, n)` gives the n bytes at `at` (at + n is never past `size`, n
// is at most 40), or nothing when they cannot be read. Only the headers of
// the chunks up to "fmt " and "data" and the first bytes of "fmt " are
// read: what a chunk skipped holds costs nothing, and the samples are not
// read here at all.
template <class Read>
std::optional<Sound> find_sound(Read read, size_t size) {
  if (size < 12) return std::nullopt;
  const std::optional<std::string_view> head = read(0, 12);
  if (!head || head->substr(0, 4) != "RIFF" || head->substr(8, 4) != "WAVE") return std::nullopt;
  const uint32_t riff = le32(*head, 4);
  // The RIFF size may count the pad byte of a last chunk of odd length that
  // the writer then left out; any more is a file cut short.
  if (riff < 4 || riff > size - 8 + 1) return std::nullopt;
  const size_t end = std::min(8 + size_t{riff}, size);

  // The first "fmt " and the first "data", in either order; every chunk up
  // to the later of them lies within the RIFF chunk and the file, and is
  // followed by its pad byte when its length is odd. What comes after them
  // is not read.
  std::optional<Chunk> fmt, data;
  size_t chunks = 0;
  for (size_t pos = 12; !(fmt && data);) {
    if (end - pos < 8 || ++chunks > kMaxSoundChunks) return std::nullopt;
    const std::optional<std::string_view> h = read(pos, 8);
    if (!h) return std::nullopt;
    const std::string_view id = h->substr(0, 4);
    const Chunk c{pos + 8, le32(*h, 4)};
    if (c.length > end - c.body) return std::nullopt;
    if (id == "fmt " && !fmt) fmt = c;
    if (id == "data" && !data) data = c;
    pos = c.body + c.length + c.length % 2;
    if (pos > end) pos = end;  // the last chunk's pad byte, left out
  }
  // pcm_of looks at 40 bytes at most.
  const std::optional<std::string_view> fmt_bytes = read(fmt->body, std::min<size_t>(fmt->length, 40));
  if (!fmt_bytes) return std::nullopt;
  const std::optional<Pcm> pcm = pcm_of(*fmt_bytes);
  if (!pcm) return std::nullopt;
  const uint32_t block = pcm->block();
  const size_t frames = data->length / block;  // a part of a frame at the end is dropped
  if (frames < 1 || frames > kMaxSoundSeconds * pcm->rate) return std::nullopt;
  return Sound{*pcm, data->body, static_cast<uint32_t>(frames * block)};
}

}  // namespace

std::optional<std::string> plain_wav(std::string bytes) {
  const std::string_view b = bytes;
  const std::optional<Sound> sound = find_sound(
      [&](size_t at, size_t n) -> std::optional<std::string_view> { return b.substr(at, n); }, b.size());
  if (!sound) return std::nullopt;
  const std::string head = plain_header(sound->pcm, sound->bytes);
  // The samples stay where they are read; the new header takes the place of
  // all that came before them, and all after them goes.
  bytes.replace(0, sound->at, head);
  bytes.resize(head.size() + sound->bytes);
  if (sound->bytes % 2) bytes.push_back('\0');
  return bytes;
}

std::string resample_plain_wav(std::string plain, int device_rate) {
  constexpr size_t kHead = 44;
  if (plain.size() < kHead || device_rate <= 0) return plain;
  const std::string_view b = plain;
  const std::optional<Pcm> pcm = pcm_of(b.substr(20, 16));
  if (!pcm || power_of_two_apart(pcm->rate, static_cast<uint32_t>(device_rate))) return plain;
  const uint32_t block = pcm->block(), channels = pcm->channels, rate = pcm->rate;
  const uint64_t frames = std::min<uint64_t>(le32(b, 40), b.size() - kHead) / block;
  if (frames < 1) return plain;
  const auto to = static_cast<uint64_t>(device_rate);
  const uint64_t out_frames = std::max<uint64_t>(1, (2 * frames * to + rate) / (2 * rate));
  if (out_frames * block > UINT32_MAX - kHead - 1) return plain;  // more than a RIFF file holds

  // A sample as an unsigned value (16-bit ones are signed), and back.
  const bool wide = pcm->bits == 16;
  auto sample = [&](uint64_t at) -> uint32_t {
    return wide ? (le16(b, kHead + 2 * at) ^ 0x8000) : static_cast<uint8_t>(b[kHead + at]);
  };
  const Pcm out_pcm{channels, static_cast<uint32_t>(device_rate), pcm->bits};
  const auto n = static_cast<uint32_t>(out_frames * block);
  std::string out = plain_header(out_pcm, n);
  out.resize(kHead + n + n % 2);  // with the pad byte of an odd count
  char* put = out.data() + kHead;
  // Output frame j lies at j * rate / device_rate frames into the file:
  // frame i and a part `part` of the way on to the next (the last frame
  // held past the end).
  const uint64_t step = rate / to, step_part = rate % to;
  const double per_part = 1.0 / static_cast<double>(to);
  uint64_t i = 0, part = 0;
  for (uint64_t j = 0; j < out_frames; ++j) {
    const uint64_t next = std::min(i + 1, frames - 1);
    const double t = static_cast<double>(part) * per_part;
    for (uint32_t c = 0; c < channels; ++c) {
      const double from = sample(i * channels + c), onto = sample(next * channels + c);
      const auto v = static_cast<uint32_t>(from + (onto - from) * t + 0.5);
      if (wide) {
        *put++ = static_cast<char>(v & 0xff);
        *put++ = static_cast<char>((v >> 8) ^ 0x80);
      } else {
        *put++ = static_cast<char>(v);
      }
    }
    i += step, part += step_part;
    if (part >= to) part -= to, ++i;
    i = std::min(i, frames - 1);
  }
  return out;
}

std::optional<std::string> read_sound(const std::string& path) {
  const InputFile f(path);
  if (!f.is_open()) return std::nullopt;
  // The walk reads the file a piece at a time, from the place it looks at:
  // a chunk it skips is passed over, not read.
  std::string piece(size_t{64} << 10, '\0');
  size_t piece_at = 0, piece_size = 0;
  auto read = [&](size_t at, size_t n) -> std::optional<std::string_view> {
    if (at < piece_at || at + n > piece_at + piece_size) {
      const size_t size = std::min(piece.size(), f.size() - at);
      if (!f.read_at(at, piece.data(), size)) return std::nullopt;
      piece_at = at, piece_size = size;
    }
    return std::string_view(piece).substr(at - piece_at, n);
  };
  const std::optional<Sound> sound = find_sound(read, f.size());
  if (!sound) return std::nullopt;
  piece = plain_header(sound->pcm, sound->bytes);
  const size_t head = piece.size();
  piece.resize(head + sound->bytes + sound->bytes % 2);  // with the pad byte of an odd count
  if (!f.read_at(sound->at, piece.data() + head, sound->bytes)) return std::nullopt;
  return piece;
}

std::optional<std::vector<uint8_t>> device_samples(std::string plain, int rate, uint16_t format,
                                                   int channels) {
  constexpr size_t kHead = 44;
  if (plain.size() < kHead) return std::nullopt;
  const std::optional<Pcm> pcm = pcm_of(std::string_view(plain).substr(20, 16));
  if (!pcm) return std::nullopt;
  const size_t n = std::min<size_t>(le32(plain, 40), plain.size() - kHead) / pcm->block() * pcm->block();
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, pcm->bits == 8 ? AUDIO_U8 : AUDIO_S16LSB, static_cast<Uint8>(pcm->channels),
                        static_cast<int>(pcm->rate), format, static_cast<Uint8>(channels), rate) < 0)
    return std::nullopt;
  // SDL converts in place, in room for len_mult times the samples; where a
  // rate is halved that room is the samples' own, converted into its first
  // half. The conversion is done in the plain file itself (grown when it
  // needs more room), and only the converted samples are kept.
  const size_t room = n * static_cast<size_t>(cvt.len_mult);
  if (room > INT32_MAX) return std::nullopt;
  if (plain.size() < kHead + room) plain.resize(kHead + room);
  cvt.buf = reinterpret_cast<Uint8*>(plain.data() + kHead);
  cvt.len = static_cast<int>(n);
  if (SDL_ConvertAudio(&cvt) < 0 || cvt.len_cvt < 0 || static_cast<size_t>(cvt.len_cvt) > room)
    return std::nullopt;
  return std::vector<uint8_t>(cvt.buf, cvt.buf + cvt.len_cvt);
}

bool sound_decodes(const std::string& path) {
  const std::optional<std::string> bytes = read_sound(path);
  if (!bytes) return false;
  SDL_AudioSpec format;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
  if (!rw || !SDL_LoadWAV_RW(rw, 1, &format, &buffer, &length)) return false;
  SDL_FreeWAV(buffer);
  return true;
}

}  // namespace valkore::codec
