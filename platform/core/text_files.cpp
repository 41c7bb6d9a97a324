// Text files: numbers read field by field, numbers written one a line.
//
// Reading takes only a regular file, opened so that it never waits (a FIFO),
// and only its first kReadLimit bytes (a device or a huge file behind the
// name costs nothing). A field that the bound cuts, its end not read, is
// input past the end, as every field after it: the bound never makes a
// number of part of one. It waits for another copy's save in place to end
// (a shared lock), at most a second.
//
// An open for writing refuses a file that cannot be saved: an existing one
// that is no regular file or that the player cannot write, or, where there
// is none, a folder the player cannot make it in.
//
// A save (the open for writing, its writes, its close) keeps what is written
// in memory and touches the disk only at the close, in one go with no
// statement boundary in it: a stop that comes during a save waits until the
// save is done, and the file is then the old one or the new one, whole.
// At the close:
// - temporary files that a killed save of ours left beside the target are
//   removed, but none that a running save (another copy of the game) holds;
// - the new content goes to a temporary file beside the target (beside the
//   final target of a symbolic link, which stays a link), locked from its
//   making to its rename, given the old file's owner, group and mode, made
//   durable, and renamed over the target;
// - where no such file can be made, given the owner, or renamed into place,
//   and for a file with other names (hard links), which a rename would part
//   from this one, the new content is written over the old one without
//   emptying the file first, then the file is cut to the new length and made
//   durable. A kill between that write and the cut leaves the new lines
//   followed by the rest of the old file, which the reader, done after ten
//   fields, never reaches. The old bytes are read first; where they cannot
//   be read whole nothing is written. A write, cut or sync that fails there
//   writes them back (a file the player cannot read has none to write back);
//   only where that fails as well can the file be left a mix of both. An
//   exclusive lock, held from before the old bytes are read until the file
//   is closed, makes a second copy of the game wait (at most a second) to
//   save or read the file.
// A full disk is error 61 and leaves the old file whole. The temporary
// files carry a word of ours in their names: no other file is removed.
#include "platform/core/text_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/core_internal.h"
#include "platform/core/errors.h"
#include "platform/platform.h"

namespace valkore {
namespace {

using core::SaveStep;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Ten fields in the written form take at most 160 bytes (16 a line). Four
// megabytes leave room many times over for the blanks, empty lines and words
// of any file edited by hand, and read in a few milliseconds.
constexpr size_t kReadLimit = size_t{4} << 20;

struct OpenFile {
  enum class Kind { closed, reading, writing };
  Kind kind = Kind::closed;
  std::string content;  // reading: the bytes read; writing: the bytes written
  size_t pos = 0;       // reading: where the next field starts
  bool cut = false;     // reading: the file goes on past the content
  std::string path;     // writing: the file to save to
};

constexpr int kLastFileNumber = 255;

std::array<OpenFile, kLastFileNumber + 1>& files() {
  static std::array<OpenFile, kLastFileNumber + 1> table;
  return table;
}

// The table entry for a game's file number, or nullptr when it is no file
// number at all.
OpenFile* entry(Num file_number) {
  const int64_t n = to_int(file_number);
  if (n < 1 || n > kLastFileNumber) return nullptr;
  return &files()[static_cast<size_t>(n)];
}

// --- the save ------------------------------------------------------------------

// Set while a save touches the disk (read by the host's stop, from its own thread).
std::atomic<bool> save_running{false};

core::SaveFault& save_fault() {
  static core::SaveFault fault;
  return fault;
}

// The test seam before a step: true (errno set) when the step is to fail.
bool faulted(SaveStep step) {
  const core::SaveFault& fault = save_fault();
  if (!fault) return false;
  const int e = fault(step);
  if (e == 0) return false;
  errno = e;
  return true;
}

bool disk_full(int e) { return e == ENOSPC || e == EDQUOT; }

// The runtime error of a failed call.
int error_for(int e) {
  switch (e) {
    case ENOSPC:
    case EDQUOT:
      return kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
      return kErrPermission;
    case ENOENT:
    case ENOTDIR:
      return kErrPathNotFound;
  }
  return kErrDeviceIO;
}

size_t& write_limit() {
  static size_t limit = 0;
  return limit;
}

// Every byte written from the start of the file, each write call a step;
// false (errno set) on failure.
bool write_all(int fd, std::string_view bytes, SaveStep step) {
  for (off_t at = 0;;) {
    if (faulted(step)) return false;
    if (bytes.empty()) return true;
    const size_t limit = write_limit();
    const ssize_t n = ::pwrite(fd, bytes.data(), limit ? std::min(limit, bytes.size()) : bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
    if (bytes.empty()) return true;
  }
}

// kLockWait is long enough for another copy's save in place (a few
// milliseconds, a slow sync), short enough that a lock held for good by
// some other program keeps neither the game nor a stop waiting long.
std::chrono::milliseconds& lock_wait() {
  static std::chrono::milliseconds wait = core::kLockWait;
  return wait;
}

// The lock `how` (LOCK_EX or LOCK_SH) on an open file, tried each step and
// waited for up to lock_wait(). Where it is not had (held longer by another,
// or a file system without locks) the caller goes on without it: the file
// is then saved or read as it stands, as if nobody else used it.
void take_lock(int fd, int how, SaveStep step) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + lock_wait();
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (!faulted(step) && ::flock(fd, how | LOCK_NB) == 0) return;
    // A try that a signal broke is one more try, within the same bound.
    if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks here (ENOLCK, EINVAL, ...)
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(2 * pause, std::chrono::milliseconds(16));
  }
}

// Made durable; a file system that cannot sync (EINVAL) has nothing to do.
bool sync(int fd, SaveStep step) {
  if (faulted(step)) return false;
  return ::fsync(fd) == 0 || errno == EINVAL;
}

// Closed, whatever happens; false (errno set) when the close reports an error.
bool close_checked(int fd, SaveStep step) {
  const bool failed = faulted(step);
  const int e = errno;
  if (::close(fd) != 0 && !failed) return false;
  errno = e;
  return !failed;
}

std::string folder_of(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  return dir.empty() ? "." : dir;
}
std::string name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The file a path finally names: symbolic links followed (at most 40, as the
// system does), a relative link taken from its own folder.
std::string resolve_links(std::string path) {
  namespace fs = std::filesystem;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::error_code ec;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) break;
    path = to.is_absolute() ? to.string() : (fs::path(folder_of(path)) / to).string();
  }
  return path;
}

// The temporary file's name beside `name`: "." name ".valkore-save-" and six
// letters or digits, as mkstemp makes it from the template temp_template()
// gives. The word of ours keeps it apart from the player's own files beside
// it (a backup, an editor's or a copying tool's temporary file), which are
// never removed.
constexpr std::string_view kTempWord = ".valkore-save-";
std::string temp_template(const std::string& folder, const std::string& name) {
  return folder + "/." + name + std::string(kTempWord) + "XXXXXX";
}
bool is_temp_name(std::string_view entry, std::string_view name) {
  const size_t head = 1 + name.size() + kTempWord.size();
  if (entry.size() != head + 6 || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry.substr(1 + name.size(), kTempWord.size()) != kTempWord)
    return false;
  for (const char c : entry.substr(head))
    if (!is_digit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z')) return false;
  return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary files that an earlier save of `name` left behind
// when it was killed: regular files with the temporary name, ours or given
// the target's owner and group as a save of ours gives them (`old`: the
// target, or nullptr when there is none). A running save (another copy of
// the game) holds a lock on its temporary file until its rename: a file
// whose lock is not free at once is passed over, and one is removed only
// while the lock is held and it is still the file at that name. On a file
// system without locks each is removed as it stands.
void remove_leftovers(const std::string& folder, const std::string& name, const struct stat* old) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int at = ::dirfd(dir);
  const auto ours = [old](const struct stat& st) {
    return S_ISREG(st.st_mode) &&
           (st.st_uid == ::geteuid() || (old && st.st_uid == old->st_uid && st.st_gid == old->st_gid));
  };
  std::vector<std::string> leftovers;
  while (const dirent* e = ::readdir(dir)) {
    struct stat st;
    if (is_temp_name(e->d_name, name) && ::fstatat(at, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && ours(st))
      leftovers.emplace_back(e->d_name);
  }
  for (const std::string& leftover : leftovers) {
    // Opened to be locked (write-only where the player may not read it). One
    // that cannot be opened cannot be told from a running save's: it stays.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::openat(at, leftover.c_str(), O_RDONLY | flags);
    if (fd < 0 && errno == EACCES) fd = ::openat(at, leftover.c_str(), O_WRONLY | flags);
    if (fd < 0) continue;
    const bool free = !faulted(SaveStep::lock_leftover) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool held = !free && (errno == EWOULDBLOCK || errno == EINTR);
    struct stat opened, named;
    if (!held && ::fstat(fd, &opened) == 0 && ours(opened) &&
        ::fstatat(at, leftover.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named) &&
        !faulted(SaveStep::remove_leftover))
      ::unlinkat(at, leftover.c_str(), 0);
    ::close(fd);  // the lock goes with it
  }
  ::closedir(dir);
}

// The mode a newly created file gets (0666 less the umask), as fopen gives it.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

constexpr int kWriteInPlace = -1;
// The file went away between the save's look at it and its open in place.
constexpr int kGone = -2;

// A new temporary file beside `target`, its name in `temp`, locked until
// the returned descriptor and `held` (another descriptor of it) are both
// closed: another copy's sweep of leftovers passes over it. A sweep that
// took the file between its making and the lock removes it: another is
// made, without waiting. (On a file system without locks it goes on
// unlocked.) -1 where none can be made.
int make_temp(const std::string& target, std::string& temp, int& held) {
  for (int tries = 0; tries < 8; ++tries) {
    temp = temp_template(folder_of(target), name_of(target));
    const int fd = faulted(SaveStep::make_temp) ? -1 : ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    const bool locked = !faulted(SaveStep::lock_temp) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    struct stat made, named;
    const bool swept =
        (!locked && errno == EWOULDBLOCK) ||
        (::fstat(fd, &made) == 0 &&
         (made.st_nlink == 0 || ::lstat(temp.c_str(), &named) != 0 || !same_file(made, named)));
    if (swept) {
      ::close(fd);  // the name is no longer ours
      continue;
    }
    // The lock belongs to the open file, not to the descriptor: a second
    // one keeps it past the close that reports the last write errors, up to
    // the rename.
    held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held >= 0) return fd;
    ::unlink(temp.c_str());
    ::close(fd);
    return -1;
  }
  return -1;
}

// The new content in a temporary file beside the target, renamed over it.
// 0 when done; an error number when the old file stays as it was;
// kWriteInPlace when no temporary file can take its place.
int replace(const std::string& target, const std::string& bytes, const struct stat* old, mode_t mode) {
  std::string temp;
  int held = -1;
  const int fd = make_temp(target, temp, held);
  if (fd < 0) return kWriteInPlace;
  const auto give_up = [&](int result) {
    ::unlink(temp.c_str());
    ::close(held);
    return result;
  };
  // The old file's owner and group stay (a root player's save keeps the
  // file its owner's); who cannot give them writes in place.
  struct stat made;
  if (old && (::fstat(fd, &made) != 0 || made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
      (faulted(SaveStep::set_owner) || ::fchown(fd, old->st_uid, old->st_gid) != 0)) {
    ::close(fd);
    return give_up(kWriteInPlace);
  }
  if (faulted(SaveStep::set_mode) || ::fchmod(fd, mode) != 0) {
    ::close(fd);
    return give_up(kWriteInPlace);
  }
  if (!write_all(fd, bytes, SaveStep::write) || !sync(fd, SaveStep::sync)) {
    const int e = errno;
    ::close(fd);
    return give_up(error_for(e));
  }
  if (!close_checked(fd, SaveStep::close)) return give_up(error_for(errno));
  // A target that cannot be replaced (a mount point: EBUSY) is written in place.
  if (faulted(SaveStep::rename) || ::rename(temp.c_str(), target.c_str()) != 0) return give_up(kWriteInPlace);
  ::close(held);
  // The new name made durable too.
  const int dir = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    sync(dir, SaveStep::sync_folder);
    ::close(dir);
  }
  return 0;
}

// The bytes a file held before a save in place wrote over it: its length,
// and its first kReadLimit bytes (all that the reader ever reads of it).
struct OldContent {
  bool held = false;  // false: nothing can be put back
  off_t length = 0;
  std::string head;
};

// Read through the save's own descriptor: the very file about to be written.
// Held only when read whole: an error, or fewer bytes than the file's length
// (another program cut it meanwhile), holds nothing.
OldContent read_old(int fd, off_t length) {
  OldContent old{false, length, {}};
  old.head.resize(static_cast<size_t>(std::min<off_t>(length, static_cast<off_t>(kReadLimit))));
  for (size_t got = 0; got < old.head.size();) {
    if (faulted(SaveStep::read_old)) return old;
    const ssize_t n = ::pread(fd, old.head.data() + got, old.head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return old;
    got += static_cast<size_t>(n);
  }
  old.held = true;
  return old;
}

// After a save in place failed part way: what it changed written back (the
// `written` bytes at the start, and the tail its cut took), the old length
// given again, and made durable. False when that fails as well.
bool put_back(int fd, const OldContent& old, size_t written, bool was_cut) {
  if (!old.held) return false;
  const std::string_view bytes = std::string_view(old.head).substr(0, was_cut ? old.head.size() : written);
  return write_all(fd, bytes, SaveStep::put_back) && ::ftruncate(fd, old.length) == 0 &&
         (::fsync(fd) == 0 || errno == EINVAL);
}

// The file a failed save in place made goes again, if it is still the one at
// the target.
void remove_made(const std::string& target, const struct stat& made) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && same_file(st, made)) ::unlink(target.c_str());
}

// The new content written over the old file, which is cut to its length
// only once the new content stands whole at its start. A write, cut or sync
// that fails puts the old content back. 0, an error number, or kGone.
int write_in_place(const std::string& target, const std::string& bytes, bool exists, mode_t mode) {
  // A missing file is made here; a kill before the write leaves it empty.
  // The file is opened to be read as well, for its old bytes; one that the
  // player may write but not read is written without them. Opened so that
  // nothing blocks: a FIFO put in the file's place is refused below.
  const int create = exists ? 0 : O_CREAT | O_EXCL;
  bool readable = true;
  int fd = -1;
  if (!faulted(SaveStep::open_in_place)) {
    fd = ::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | create, mode);
    if (fd < 0 && errno == EACCES) {
      readable = false;
      fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | create, mode);
    }
  }
  if (fd < 0) {
    if (exists && errno == ENOENT) return kGone;
    return errno == ENXIO ? kErrPermission : error_for(errno);  // ENXIO: a FIFO without a reader
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kErrPermission;
  }
  // Another copy of the game saving this file meanwhile finishes first; the
  // length is the one it left.
  take_lock(fd, LOCK_EX, SaveStep::lock);
  struct stat locked;
  const bool looked = ::fstat(fd, &locked) == 0;
  const int look_error = errno;
  const OldContent old = exists && readable && looked ? read_old(fd, locked.st_size) : OldContent{};
  bool written = false, was_cut = false;
  const auto fail = [&](int result) {
    if (!exists) {
      remove_made(target, st);
    } else if (written) {
      put_back(fd, old, bytes.size(), was_cut);
    }
    ::close(fd);
    return result;
  };
  if (!looked) return fail(error_for(look_error));
  // Old bytes that cannot be read whole could not be put back: nothing is
  // written over them.
  if (exists && readable && !old.held) return fail(kErrDeviceIO);
  const off_t length = static_cast<off_t>(bytes.size());
  // The room for the new content first, the size unchanged: a full disk
  // fails here, before a byte of the old content is written over. (A file
  // system without fallocate goes on: a hall of fame fits in blocks the old
  // file mostly has already.)
  if ((faulted(SaveStep::reserve) || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0) &&
      disk_full(errno))
    return fail(kErrDiskFull);
  // From the first write call on, any part of the new content may stand.
  written = true;
  if (!write_all(fd, bytes, SaveStep::write_in_place)) return fail(error_for(errno));
  if (faulted(SaveStep::cut) || ::ftruncate(fd, length) != 0) return fail(error_for(errno));
  was_cut = true;
  if (!sync(fd, SaveStep::sync_in_place)) return fail(error_for(errno));
  return close_checked(fd, SaveStep::close_in_place) ? 0 : error_for(errno);
}

// One try of the save of `bytes` as the file `target`: 0, the runtime error
// of a failure, or kGone.
int save_to(const std::string& target, const std::string& bytes) {
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  remove_leftovers(folder_of(target), name_of(target), exists ? &old : nullptr);
  if (exists && !S_ISREG(old.st_mode)) return kErrPermission;
  const mode_t mode = exists ? (old.st_mode & 07777) : new_file_mode();
  // A rename would leave the file's other names (hard links) the old table.
  if (exists && old.st_nlink > 1) return write_in_place(target, bytes, true, mode);
  const int result = replace(target, bytes, exists ? &old : nullptr, mode);
  return result == kWriteInPlace ? write_in_place(target, bytes, exists, mode) : result;
}

// Saves `bytes` as the file at `path`: 0, or the runtime error of a failure.
int save(const std::string& path, const std::string& bytes) {
  struct Running {
    Running() { save_running.store(true, std::memory_order_release); }
    ~Running() { save_running.store(false, std::memory_order_release); }
  } running;
  const std::string target = resolve_links(path);
  // A file that another program removes while the save looks at it is saved
  // as if there had been none; the second time, the save gives up.
  int result = save_to(target, bytes);
  if (result == kGone) result = save_to(target, bytes);
  return result == kGone ? kErrPathNotFound : result;
}

// Closes a file; a file open for writing is saved. 0, or the runtime error
// of a failed save.
int close_entry(OpenFile& f) {
  const int result = f.kind == OpenFile::Kind::writing ? save(f.path, f.content) : 0;
  f = OpenFile{};
  return result;
}

// --- the opens -------------------------------------------------------------------

void open_for_reading(OpenFile& f, const std::string& path, const Loc& loc) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    raise_error(errno == EACCES || errno == EPERM ? kErrPermission : kErrFileNotFound, loc);
    return;
  }
  // A FIFO, a device, a folder: no hall of fame, as if there were no file.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    raise_error(kErrFileNotFound, loc);
    return;
  }
  // Another copy's save in place finishes first. (The lock goes with the
  // close.)
  take_lock(fd, LOCK_SH, SaveStep::read_lock);
  // The file as long as its size says, and one byte more: a byte past the
  // bound tells that the file goes on. (A file that grows meanwhile, or one
  // that gives no size, grows the buffer up to the bound.)
  std::string content(std::min(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), kReadLimit) + 1, '\0');
  size_t got = 0;
  for (;;) {
    if (got == content.size()) {
      if (got > kReadLimit) break;
      content.resize(std::min(2 * got, kReadLimit + 1));
    }
    const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  f.kind = OpenFile::Kind::reading;
  f.cut = got > kReadLimit;
  content.resize(std::min(got, kReadLimit));
  f.content = std::move(content);
  f.pos = 0;
}

// Checks that the file can be saved; the disk is touched only at the close.
void open_for_writing(OpenFile& f, const std::string& path, const Loc& loc) {
  struct stat st;
  const std::string dir = folder_of(path);
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    raise_error(kErrPathNotFound, loc);
    return;
  }
  if (::stat(path.c_str(), &st) == 0) {
    // Only a regular file is saved over. A read-only file is refused, also
    // where the folder would let a replace through (and whoever may write
    // anything anyway).
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), W_OK) != 0 ||
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      raise_error(kErrPermission, loc);
      return;
    }
  } else {
    // No file: the save makes it in its folder (a dangling link's target's),
    // which the player must be able to write (a read-only mount: EROFS).
    const std::string target_dir = folder_of(resolve_links(path));
    if (::stat(target_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      raise_error(kErrPathNotFound, loc);
      return;
    }
    if (::access(target_dir.c_str(), W_OK | X_OK) != 0) {
      raise_error(error_for(errno), loc);
      return;
    }
  }
  f.kind = OpenFile::Kind::writing;
  f.path = path;
  f.content.clear();
}

// One numeric field: blanks skipped, an optionally signed decimal number
// read in single precision, then the rest of the field up to and including
// one comma or line end, where a blank followed by another character ends
// the field before that character. `pos` moves past the field. False when
// only blanks remain (past the end), or when the field runs to the end of a
// `cut` text, its end unread.
bool read_number_field(std::string_view text, bool cut, size_t& pos, float& value) {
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
    pos = p;
    if (cut && p >= end) return false;  // digits to the bound: no copy of them made
    const std::string number(text.substr(start, p - start));
    value = std::strtof(number.c_str(), nullptr);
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
  return !cut;
}

}  // namespace

namespace core {

void reset_files() {
  for (OpenFile& f : files()) f = OpenFile{};
}

void set_save_fault(SaveFault fault) { save_fault() = std::move(fault); }

void set_save_write_limit(size_t bytes) { write_limit() = bytes; }

void set_lock_wait(std::chrono::milliseconds wait) { lock_wait() = wait; }

bool save_in_progress() { return save_running.load(std::memory_order_acquire); }

const char* save_step_name(SaveStep step) {
  switch (step) {
    case SaveStep::lock_leftover:
      return "lock_leftover";
    case SaveStep::remove_leftover:
      return "remove_leftover";
    case SaveStep::make_temp:
      return "make_temp";
    case SaveStep::lock_temp:
      return "lock_temp";
    case SaveStep::set_owner:
      return "set_owner";
    case SaveStep::set_mode:
      return "set_mode";
    case SaveStep::write:
      return "write";
    case SaveStep::sync:
      return "sync";
    case SaveStep::close:
      return "close";
    case SaveStep::rename:
      return "rename";
    case SaveStep::sync_folder:
      return "sync_folder";
    case SaveStep::open_in_place:
      return "open_in_place";
    case SaveStep::lock:
      return "lock";
    case SaveStep::read_old:
      return "read_old";
    case SaveStep::reserve:
      return "reserve";
    case SaveStep::write_in_place:
      return "write_in_place";
    case SaveStep::cut:
      return "cut";
    case SaveStep::sync_in_place:
      return "sync_in_place";
    case SaveStep::put_back:
      return "put_back";
    case SaveStep::close_in_place:
      return "close_in_place";
    case SaveStep::read_lock:
      return "read_lock";
  }
  return "?";
}

}  // namespace core

void open_file(const std::string& path, FileMode mode, Num file_number, const Loc loc) try {
  statement(loc);
  OpenFile* f = entry(file_number);
  if (!f) {
    raise_error(kErrBadFile, loc);
    return;
  }
  if (const int error = close_entry(*f)) raise_error(error, loc);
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
  if (!read_number_field(f->content, f->cut, f->pos, value)) {
    raise_error(kErrPastEnd, loc);
    return 0;
  }
  return value;
} catch (const std::bad_alloc&) {
  critical_error(kMemFile);
}

// The writes and the close of a save are statements without a boundary:
// a stop waits until the save is done, then comes at the next statement.
void write_text_to_file(Num file_number, Num value, const Loc loc) try {
  OpenFile* f = entry(file_number);
  if (!f || f->kind != OpenFile::Kind::writing) {
    statement(loc);
    raise_error(kErrBadFile, loc);
    return;
  }
  f->content += number_to_text(value) + " \r\n";
} catch (const std::bad_alloc&) {
  critical_error(kMemFile);
}

void close_file(Num file_number, const Loc loc) try {
  OpenFile* f = entry(file_number);
  if (!f || f->kind != OpenFile::Kind::writing) statement(loc);
  if (!f) return;
  if (const int error = close_entry(*f)) raise_error(error, loc);
} catch (const std::bad_alloc&) {
  critical_error(kMemFile);
}

}  // namespace valkore
