// Sounds: the WAV header check, then SDL's WAV reader on the checked bytes.
//
// SDL's reader trusts the header: a compressed format whose block size is 0
// divides by it, a "fmt " chunk shorter than 16 bytes is read past its end,
// a chunk longer than the file is allocated whole before its bytes are
// found missing, and a rate far from the device's overruns the mixer's
// table of conversion steps. So a file goes to it only in the plain shape
// the game's own sounds have, walked chunk by chunk the way it walks them
// (it skips no pad bytes).
#include <SDL.h>

#include "platform/codec/codec.h"

namespace valkore::codec {
namespace {

uint32_t le16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

struct Chunk {
  std::string_view id;
  size_t body = 0;    // where its bytes start
  size_t length = 0;  // how many
};

// The chunk at `pos` when its header and bytes lie within the first `end`
// bytes; `pos` moves past it.
std::optional<Chunk> next_chunk(std::string_view b, size_t end, size_t& pos) {
  if (end - pos < 8) return std::nullopt;
  const Chunk c{b.substr(pos, 4), pos + 8, le32(b, pos + 4)};
  if (c.length > end - c.body) return std::nullopt;
  pos = c.body + c.length;
  return c;
}

}  // namespace

bool wav_readable(std::string_view b) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return false;
  const uint32_t riff = le32(b, 4);
  if (riff < 4 || riff > b.size() - 8) return false;
  const size_t end = 8 + size_t{riff};
  size_t pos = 12;

  std::optional<Chunk> fmt;
  do fmt = next_chunk(b, end, pos);
  while (fmt && (fmt->id == "fact" || fmt->id == "LIST"));
  if (!fmt || fmt->id != "fmt " || fmt->length < 16) return false;
  const size_t f = fmt->body;
  const uint32_t format = le16(b, f), channels = le16(b, f + 2), rate = le32(b, f + 4),
                 byte_rate = le32(b, f + 8), block = le16(b, f + 12), bits = le16(b, f + 14);
  if (format != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16)) return false;
  if (rate < 8000 || rate > 48000 || block != channels * bits / 8 || byte_rate != rate * block) return false;

  std::optional<Chunk> data;
  do data = next_chunk(b, end, pos);
  while (data && data->id != "data");
  return data && data->length >= block && data->length / block <= kMaxSoundSeconds * rate;
}

std::optional<std::string> read_sound(const std::string& path) {
  std::optional<std::string> bytes = read_file(path);
  if (!bytes || !wav_readable(*bytes)) return std::nullopt;
  return bytes;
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
