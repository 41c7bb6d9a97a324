// A picture or sound file open for reading, inside the codec: only a regular
// file, opened so that it never waits (a FIFO or a device behind the name
// would block the start or never end), read at the places asked.
#pragma once

#include <cstddef>
#include <string>

namespace valkore::codec {

class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False when there is no regular file at the path, or it cannot be read.
  bool is_open() const { return fd_ >= 0; }
  // Its size when it was opened.
  size_t size() const { return size_; }
  // The n bytes at `at` into `out`; false when the file holds fewer there
  // or cannot be read.
  bool read_at(size_t at, char* out, size_t n) const;

 private:
  int fd_ = -1;
  size_t size_ = 0;
};

}  // namespace valkore::codec
