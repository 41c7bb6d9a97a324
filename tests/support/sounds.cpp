#include "tests/support/sounds.h"

#include <cstdint>

#include "tests/support/files.h"

namespace valkore::testing {

std::string wav_bytes() {
  auto put16 = [](std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
  };
  auto put32 = [&](std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
  };
  const uint32_t frames = 64, channels = 2, rate = 22050, bytes = frames * channels * 2;
  std::string w = "RIFF";
  put32(w, 36 + bytes);
  w += "WAVEfmt ";
  put32(w, 16);
  put16(w, 1);  // PCM
  put16(w, channels);
  put32(w, rate);
  put32(w, rate * channels * 2);
  put16(w, channels * 2);
  put16(w, 16);
  w += "data";
  put32(w, bytes);
  w.append(bytes, '\0');
  return w;
}

void write_wav(const std::filesystem::path& path) { write_file(path, wav_bytes()); }

}  // namespace valkore::testing
