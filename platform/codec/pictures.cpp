// Pictures: the header checks, then SDL_image's PNG or GIF reader on the
// checked bytes.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "platform/codec/codec.h"

namespace valkore::codec {
namespace {

uint32_t be32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<uint8_t>(b[at + k]);
  return v;
}
uint32_t le16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}

bool side_ok(uint64_t n) { return n >= 1 && n <= kMaxPictureSide; }

// libpng, given a PNG cut short, reads the same stale bytes again and again
// and never returns: a PNG is decoded only when its chunks run whole up to
// IEND. Its size comes from the IHDR chunk, which must come first.
bool png_readable(std::string_view b) {
  if (b.size() < 8 + 8 + 13 || be32(b, 8) != 13 || b.substr(12, 4) != "IHDR") return false;
  if (!side_ok(be32(b, 16)) || !side_ok(be32(b, 20))) return false;
  size_t pos = 8;
  while (b.size() - pos >= 12) {
    const uint64_t length = be32(b, pos);
    if (length > b.size() - pos - 12) return false;
    if (b.substr(pos + 4, 4) == "IEND") return true;
    pos += 12 + static_cast<size_t>(length);
  }
  return false;
}

// The GIF reader waits for the end of an extension forever when the file
// ends first, writes through a picture it could not make (no width or
// height), and never ends an image whose codes start wider than 12 bits. It
// decodes the first image only: that image and the logical screen are
// bounded, and the blocks must run whole up to the end of the first image.
// A file with no image at all is left to the reader, which says so itself.
bool gif_readable(std::string_view b) {
  auto byte = [&](size_t at) { return static_cast<uint8_t>(b[at]); };
  // Sub-blocks from `pos` up to and including the empty one; false when the
  // file ends first.
  auto skip_sub_blocks = [&](size_t& pos) {
    while (pos < b.size()) {
      const size_t n = byte(pos);
      pos += 1 + n;
      if (n == 0) return true;
    }
    return false;
  };
  if (b.size() < 13) return false;
  if (le16(b, 6) > kMaxPictureSide || le16(b, 8) > kMaxPictureSide) return false;
  size_t pos = 13;
  if (byte(10) & 0x80) pos += 3u << ((byte(10) & 7) + 1);  // the global colour table
  while (pos < b.size()) {
    const uint8_t c = byte(pos++);
    if (c == ';') return true;  // no image
    if (c == '!') {
      ++pos;  // the extension's label
      if (!skip_sub_blocks(pos)) return false;
    } else if (c == ',') {
      if (b.size() - pos < 10) return false;
      if (!side_ok(le16(b, pos + 4)) || !side_ok(le16(b, pos + 6))) return false;
      const uint8_t flags = byte(pos + 8);
      pos += 9;
      if (flags & 0x80) pos += 3u << ((flags & 7) + 1);  // a local colour table
      if (pos >= b.size() || byte(pos) > 12) return false;
      ++pos;
      return skip_sub_blocks(pos);
    }
    // Any other byte is skipped, as the reader skips it.
  }
  return false;
}

}  // namespace

// SDL_image chooses a reader by the file's content, and has readers for many
// more kinds (JPEG, TIFF, XCF, PCX, ...) whose faults on bad files are not
// ours to find: the game's pictures are PNG and GIF files, anything else
// cannot be read.
PictureKind picture_kind(std::string_view b) {
  if (b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
    return png_readable(b) ? PictureKind::png : PictureKind::unreadable;
  if (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")
    return gif_readable(b) ? PictureKind::gif : PictureKind::unreadable;
  return PictureKind::unreadable;
}

std::optional<Picture> decode_picture(const std::string& path) {
  const std::optional<std::string> bytes = read_file(path);
  if (!bytes) return std::nullopt;
  const PictureKind kind = picture_kind(*bytes);
  if (kind == PictureKind::unreadable) return std::nullopt;

  // The reader of the kind checked, on the bytes checked.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
  if (!rw) return std::nullopt;
  SDL_Surface* loaded = kind == PictureKind::png ? IMG_LoadPNG_RW(rw) : IMG_LoadGIF_RW(rw);
  SDL_RWclose(rw);
  if (!loaded) return std::nullopt;
  // 32-bit ARGB; the colour-keyed pixels of a palette picture come out with
  // alpha 0.
  SDL_PixelFormat fmt{};
  fmt.BitsPerPixel = 32;
  fmt.BytesPerPixel = 4;
  fmt.Rmask = 0x00FF0000;
  fmt.Gmask = 0x0000FF00;
  fmt.Bmask = 0x000000FF;
  fmt.Amask = 0xFF000000;
  fmt.Rshift = 16;
  fmt.Gshift = 8;
  fmt.Bshift = 0;
  fmt.Ashift = 24;
  fmt.alpha = 255;
  SDL_Surface* argb = SDL_ConvertSurface(loaded, &fmt, SDL_SWSURFACE);
  SDL_FreeSurface(loaded);
  if (!argb) return std::nullopt;
  Picture picture;
  picture.width = argb->w;
  picture.height = argb->h;
  try {
    picture.argb.resize(static_cast<size_t>(argb->w) * argb->h);
  } catch (...) {
    SDL_FreeSurface(argb);
    throw;
  }
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
    std::copy(row, row + argb->w, picture.argb.begin() + static_cast<ptrdiff_t>(y) * argb->w);
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  return picture;
}

}  // namespace valkore::codec
