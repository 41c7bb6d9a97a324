// Text files: numbers read field by field, numbers written one a line.
//
// A file opened for writing is written to a temporary file beside it, which
// replaces it in one step when it is closed: a crash or a power loss in the
// middle of a save leaves the old file whole. Where no temporary file can be
// made in the folder, the file is emptied at the open and written in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "platform/core/core_internal.h"
#include "platform/core/errors.h"
#include "platform/platform.h"

namespace valkore {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct OpenFile {
  enum class Kind { closed, reading, writing };
  Kind kind = Kind::closed;
  // reading
  std::string content;
  size_t pos = 0;
  // writing
  std::FILE* out = nullptr;
  std::string target;
  std::string temp;     // empty when writing in place
  std::string written;  // what was written, should the replace fail
};

constexpr int kLastFileNumber = 255;

struct FileTable {
  std::array<OpenFile, kLastFileNumber + 1> files;
  ~FileTable() { reset(); }

  void drop(OpenFile& f) {
    if (f.out) std::fclose(f.out);
    if (!f.temp.empty()) ::unlink(f.temp.c_str());
    f = OpenFile{};
  }
  void reset() {
    for (OpenFile& f : files) drop(f);
  }
};

FileTable& table() {
  static FileTable t;
  return t;
}

// Every file closed at the platform's start; a write still open is dropped,
// so the file it would replace keeps its old content.
const core::ResetHook reset_files([] { table().reset(); });

// The table entry for a game's file number, or nullptr when it is no file
// number at all.
OpenFile* entry(Num file_number) {
  const int64_t n = to_int(file_number);
  if (n < 1 || n > kLastFileNumber) return nullptr;
  return &table().files[static_cast<size_t>(n)];
}

bool write_all(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Ends a write: the temporary file, once complete on disk, takes the place
// of the target. A temporary file that could not be finished is dropped and
// the target keeps its old content.
void finish_write(OpenFile& f) {
  if (f.temp.empty()) {
    std::fclose(f.out);
    f = OpenFile{};
    return;
  }
  bool ok = std::fflush(f.out) == 0 && !std::ferror(f.out);
  ok = ::fsync(::fileno(f.out)) == 0 && ok;
  ok = std::fclose(f.out) == 0 && ok;
  f.out = nullptr;
  if (ok && std::rename(f.temp.c_str(), f.target.c_str()) == 0) {
    // Make the new name itself durable.
    const std::string dir = std::filesystem::path(f.target).parent_path().string();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
    f.temp.clear();
  } else if (ok) {
    // The replace itself failed: write in place after all.
    if (std::FILE* out = std::fopen(f.target.c_str(), "wb")) {
      write_all(out, f.written);
      std::fclose(out);
    }
  }
  if (!f.temp.empty()) ::unlink(f.temp.c_str());
  f = OpenFile{};
}

void close_entry(OpenFile& f) {
  if (f.kind == OpenFile::Kind::writing) {
    finish_write(f);
  } else {
    f = OpenFile{};
  }
}

void open_for_reading(OpenFile& f, const std::string& path, const Loc& loc) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    raise_error(errno == EACCES || errno == EPERM ? kErrPermission : kErrFileNotFound, loc);
    return;
  }
  std::string content;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) content.append(buffer, n);
  std::fclose(in);
  f.kind = OpenFile::Kind::reading;
  f.content = std::move(content);
  f.pos = 0;
}

// The mode a newly created file gets (0666 less the umask), as fopen gives it.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void open_for_writing(OpenFile& f, const std::string& path, const Loc& loc) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  std::string dir = target.parent_path().string();
  if (dir.empty()) dir = ".";
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    raise_error(kErrPathNotFound, loc);
    return;
  }
  mode_t mode = new_file_mode();
  if (::stat(path.c_str(), &st) == 0) {
    // A read-only file is refused, also where the folder would let a
    // replace through (and whoever may write anything anyway).
    if (S_ISDIR(st.st_mode) || ::access(path.c_str(), W_OK) != 0 ||
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      raise_error(kErrPermission, loc);
      return;
    }
    mode = st.st_mode & 07777;
  }

  std::string temp = dir + "/." + target.filename().string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  std::FILE* out = nullptr;
  if (fd >= 0) {
    ::fchmod(fd, mode);
    out = ::fdopen(fd, "wb");
    if (!out) {
      ::close(fd);
      ::unlink(temp.c_str());
    }
  }
  if (!out) {
    // No temporary file in this folder: empty the file and write in place.
    temp.clear();
    out = std::fopen(path.c_str(), "wb");
    if (!out) {
      raise_error(errno == ENOENT || errno == ENOTDIR ? kErrPathNotFound : kErrPermission, loc);
      return;
    }
  }
  f.kind = OpenFile::Kind::writing;
  f.out = out;
  f.target = path;
  f.temp = std::move(temp);
  f.written.clear();
}

// One numeric field: blanks skipped, an optionally signed decimal number
// read in single precision, then the rest of the field up to and including
// one comma or line end, where a blank followed by another character ends
// the field before that character. `pos` moves past the field. False when
// only blanks remain (past the end).
bool read_number_field(std::string_view text, size_t& pos, float& value) {
  const size_t end = text.size();
  while (pos < end && is_blank(text[pos])) ++pos;
  if (pos >= end) return false;

  // [sign] digits [. digits] [E [sign] digits], with a digit somewhere in
  // the mantissa.
  const size_t start = pos;
  size_t p = pos;
  if (text[p] == '+' || text[p] == '-') ++p;
  size_t digits = 0;
  while (p < end && is_digit(text[p])) ++p, ++digits;
  if (p < end && text[p] == '.') {
    ++p;
    while (p < end && is_digit(text[p])) ++p, ++digits;
  }
  value = 0.0f;
  if (digits > 0) {
    if (p < end && (text[p] == 'E' || text[p] == 'e')) {
      size_t q = p + 1;
      if (q < end && (text[q] == '+' || text[q] == '-')) ++q;
      if (q < end && is_digit(text[q])) {
        while (q < end && is_digit(text[q])) ++q;
        p = q;
      }
    }
    const std::string number(text.substr(start, p - start));
    value = std::strtof(number.c_str(), nullptr);
    pos = p;
  }

  // The rest of the field, up to and including one comma or line end.
  while (pos < end) {
    const char c = text[pos];
    if (c == ',' || c == '\n') {
      ++pos;
      return true;
    }
    if (c == '\r') {
      ++pos;
      if (pos < end && text[pos] == '\n') ++pos;
      return true;
    }
    if (is_blank(c)) {
      while (pos < end && is_blank(text[pos])) ++pos;
      if (pos < end && text[pos] != ',' && text[pos] != '\n' && text[pos] != '\r') {
        return true;  // the blank ended the field; the next one starts here
      }
      continue;
    }
    ++pos;
  }
  return true;
}

}  // namespace

void open_file(const std::string& path, FileMode mode, Num file_number, const Loc loc) try {
  statement(loc);
  OpenFile* f = entry(file_number);
  if (!f) {
    raise_error(kErrBadFile, loc);
    return;
  }
  close_entry(*f);
  if (mode == FileMode::read) {
    open_for_reading(*f, path, loc);
  } else {
    open_for_writing(*f, path, loc);
  }
} catch (const std::bad_alloc&) {
  critical_error(kMemFile);
}

Num read_number_from_file(Num file_number, const Loc loc) try {
  statement(loc);
  OpenFile* f = entry(file_number);
  if (!f || f->kind != OpenFile::Kind::reading) {
    raise_error(kErrBadFile, loc);
    return 0;
  }
  float value = 0.0f;
  if (!read_number_field(f->content, f->pos, value)) {
    raise_error(kErrPastEnd, loc);
    return 0;
  }
  return value;
} catch (const std::bad_alloc&) {
  critical_error(kMemFile);
}

void write_text_to_file(Num file_number, Num value, const Loc loc) try {
  statement(loc);
  OpenFile* f = entry(file_number);
  if (!f || f->kind != OpenFile::Kind::writing) {
    raise_error(kErrBadFile, loc);
    return;
  }
  const std::string line = number_to_text(value) + " \r\n";
  write_all(f->out, line);
  f->written += line;
} catch (const std::bad_alloc&) {
  critical_error(kMemFile);
}

void close_file(Num file_number, const Loc loc) {
  statement(loc);
  if (OpenFile* f = entry(file_number)) close_entry(*f);
}

}  // namespace valkore
