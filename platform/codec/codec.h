// Picture and sound files: reading them within a bound (a picture's size, a
// sound's length), checking their headers, and decoding them with SDL_image
// and SDL. Every file of
// datavalkore/ comes from outside the program, and the libraries' readers
// hang, crash or take gigabytes on some bad files; a file reaches a library
// only once its header has been checked here, and the library is handed the
// very bytes that were checked (for a sound, a plain file made of them). A
// plain C++ interface: no SDL header here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valkore::codec {

// A picture file larger than this is refused unread (a sound is bounded by
// its length instead). The shipped pictures are at most 5 KB.
inline constexpr size_t kMaxFileBytes = size_t{16} << 20;

// The whole file at `path`, or nothing when it is no regular file (a FIFO
// or a device is never waited on), cannot be read, or holds more than
// `limit` bytes.
std::optional<std::string> read_file(const std::string& path, size_t limit = kMaxFileBytes);

// --- pictures -------------------------------------------------------------
// The widest and tallest picture decoded: more than the game could ever show
// (its screen is 320 by 300), and small enough that the start with every
// picture this large, a different colour in each pixel, takes at most about
// 2.5 s and 27 MB (at 4096 it took 79 s and 927 MB).
inline constexpr int kMaxPictureSide = 512;

enum class PictureKind { unreadable, png, gif };

// Which decoder the bytes may go to, from their header alone: a PNG whose
// chunks run whole up to IEND, or a GIF whose blocks run whole up to the end
// of its first image; each at most kMaxPictureSide in either dimension.
// Anything else is unreadable.
PictureKind picture_kind(std::string_view bytes);

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB, row-major; alpha 0 = transparent
};

// The file decoded into 32-bit ARGB (the colour-keyed pixels of a palette
// picture with alpha 0), or nothing when it cannot be read.
std::optional<Picture> decode_picture(const std::string& path);

// --- sounds ---------------------------------------------------------------
// The longest sound accepted (the shipped music runs 34 s), whatever its
// file's size: what a sound costs is its length. The SDL host holds every
// sound at the device's format, 88,200 bytes a second (8.8 MB at this
// bound), and the start with all 23 sounds this long, in the shapes that
// cost most to load (16-bit stereo at 44.1 and 48 kHz), stays within 5 s of
// processor time and 300 MB.
inline constexpr double kMaxSoundSeconds = 100;

// The most chunks walked before "fmt " and "data" are both found: as many
// as a file of 16 MB could hold, so that the walk of any file is short.
inline constexpr size_t kMaxSoundChunks = size_t{1} << 21;

// The sound of a WAV file as a file of our own making that the library
// reads safely, or nothing when the file is not one the game can play.
// The file is read by the rules of RIFF: a pad byte after a chunk of odd
// length, chunks in any order, unknown ones skipped. It must hold a "fmt "
// chunk of at least 16 bytes for PCM (format 1, or extensible with the PCM
// sub-format) of 1 or 2 channels of 8 or 16 bits at 8000 to 48000 Hz, with
// the block size and byte rate they imply, and a "data" chunk of at least
// one whole sample frame and at most kMaxSoundSeconds; every chunk up to
// both (at most kMaxSoundChunks of them) lies within the file and within
// the size of its RIFF chunk (which may count the last chunk's pad byte
// where the file ends without it). The file made holds those samples alone
// (a part of a frame at the end left out) behind a 16-byte plain PCM "fmt ".
std::optional<std::string> plain_wav(std::string bytes);

// The plain file `plain` (as plain_wav makes it) with its samples at
// `device_rate`, when its own rate is not the device's times or divided by
// a power of two, the only steps by which the mixer converts a rate
// exactly; else, or for a device rate of 0 or less, `plain` as it is.
// Channels and bits stay; the sound keeps its length, in
// round(frames * device_rate / rate) frames (at least one), each
// interpolated linearly between the two of the file nearest its time.
std::string resample_plain_wav(std::string plain, int device_rate);

// The sound file at `path` as plain_wav makes it of the whole file: the
// bytes to hand to the library. Only a regular file is read, and of it
// only the chunk headers the walk passes, the first bytes of "fmt " and the
// samples taken, so that a sound costs its length whatever surrounds it;
// the samples are read once the file is accepted.
std::optional<std::string> read_sound(const std::string& path);

// The samples of the plain file `plain` (as plain_wav or
// resample_plain_wav makes it) in a device's format: its rate, its SDL
// audio format and its channels, converted by SDL as the mixer's loader
// converts them, in a buffer of exactly their length. Nothing when SDL has
// no conversion for them.
std::optional<std::vector<uint8_t>> device_samples(std::string plain, int rate, uint16_t format,
                                                   int channels);

// True when read_sound accepts the file and the library decodes its bytes
// (no audio device needed).
bool sound_decodes(const std::string& path);

}  // namespace valkore::codec
