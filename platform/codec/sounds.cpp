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
#include <SDL.h>

#include <algorithm>

#include "platform/codec/codec.h"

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

}  // namespace

std::optional<std::string> plain_wav(std::string bytes) {
  const std::string_view b = bytes;
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return std::nullopt;
  const uint32_t riff = le32(b, 4);
  // The RIFF size may count the pad byte of a last chunk of odd length that
  // the writer then left out; any more is a file cut short.
  if (riff < 4 || riff > b.size() - 8 + 1) return std::nullopt;
  const size_t end = std::min(8 + size_t{riff}, b.size());

  // The first "fmt " and the first "data", in either order; every chunk up
  // to the later of them lies within the RIFF chunk and the file, and is
  // followed by its pad byte when its length is odd. What comes after them
  // is not read.
  std::optional<Chunk> fmt, data;
  for (size_t pos = 12; !(fmt && data);) {
    if (end - pos < 8) return std::nullopt;
    const std::string_view id = b.substr(pos, 4);
    const Chunk c{pos + 8, le32(b, pos + 4)};
    if (c.length > end - c.body) return std::nullopt;
    if (id == "fmt " && !fmt) fmt = c;
    if (id == "data" && !data) data = c;
    pos = c.body + c.length + c.length % 2;
    if (pos > end) pos = end;  // the last chunk's pad byte, left out
  }
  const std::optional<Pcm> pcm = pcm_of(b.substr(fmt->body, fmt->length));
  if (!pcm) return std::nullopt;
  const uint32_t block = pcm->block();
  const size_t frames = data->length / block;  // a part of a frame at the end is dropped
  if (frames < 1 || frames > kMaxSoundSeconds * pcm->rate) return std::nullopt;

  const uint32_t n = static_cast<uint32_t>(frames * block);
  std::string head = "RIFF";
  put_le(head, 4 + 24 + 8 + n + n % 2, 4);
  head += "WAVEfmt ";
  put_le(head, 16, 4);
  put_le(head, kFormatPcm, 2);
  put_le(head, pcm->channels, 2);
  put_le(head, pcm->rate, 4);
  put_le(head, pcm->rate * block, 4);
  put_le(head, block, 2);
  put_le(head, pcm->bits, 2);
  head += "data";
  put_le(head, n, 4);
  // The samples stay where they are read; the new header takes the place of
  // all that came before them, and all after them goes.
  bytes.replace(0, data->body, head);
  bytes.resize(head.size() + n);
  if (n % 2) bytes.push_back('\0');
  return bytes;
}

std::optional<std::string> read_sound(const std::string& path) {
  std::optional<std::string> bytes = read_file(path);
  if (!bytes) return std::nullopt;
  return plain_wav(std::move(*bytes));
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
