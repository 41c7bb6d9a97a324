#include <cstdio>

#include "platform/codec/codec.h"

namespace valkore::codec {

std::optional<std::string> read_file(const std::string& path, size_t limit) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  // Read in pieces up to one byte past the limit: the size a file claims
  // (or a pipe's) is never trusted for the allocation.
  std::string bytes;
  char piece[65536];
  bool too_large = false;
  while (size_t n = std::fread(piece, 1, sizeof piece, f)) {
    if (n > limit - bytes.size()) {
      too_large = true;
      break;
    }
    bytes.append(piece, n);
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (too_large || failed) return std::nullopt;
  return bytes;
}

}  // namespace valkore::codec
