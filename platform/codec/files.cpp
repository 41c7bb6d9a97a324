#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codec/codec.h"
#include "platform/codec/input_file.h"

namespace valkore::codec {

InputFile::InputFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  size_ = static_cast<size_t>(st.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputFile::read_at(size_t at, char* out, size_t n) const {
  if (fd_ < 0) return false;
  while (n > 0) {
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the file ends sooner
    out += got, at += static_cast<size_t>(got), n -= static_cast<size_t>(got);
  }
  return true;
}

std::optional<std::string> read_file(const std::string& path, size_t limit) {
  const InputFile f(path);
  if (!f.is_open() || f.size() > limit) return std::nullopt;
  // As long as the file was when it was opened (it cannot be more than the
  // limit); one cut short meanwhile is not read.
  std::string bytes(f.size(), '\0');
  if (!f.read_at(0, bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

}  // namespace valkore::codec
