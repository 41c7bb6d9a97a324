// The steps of a save, and a seam for tests that break a save at each one.
// Not for the game: it calls only platform/platform.h.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace valkore::core {

// Each step is one call to the system, in the order a save makes them.
enum class SaveStep {
  // Making the new file beside the old one and putting it in its place.
  lock_leftover,    // flock, exclusive, at once: a temporary file that a running save holds stays
  remove_leftover,  // unlink a temporary file an earlier save left behind
  make_temp,        // mkstemp beside the target
  lock_temp,        // flock, exclusive, at once, held until the rename
  set_owner,        // fchown to the old file's owner and group
  set_mode,         // fchmod to the old file's mode
  write,
  sync,
  close,
  rename,
  sync_folder,
  // Writing over the old file where no new file can take its place.
  open_in_place,
  lock,      // flock, exclusive: each try while another copy's save holds the file
  read_old,  // pread of the bytes to put back should the save fail part way
  reserve,   // fallocate the room for the new content, the size unchanged
  write_in_place,
  cut,  // ftruncate to the new length
  sync_in_place,
  put_back,  // after a failed write, cut or sync: each write call of the old bytes back
  close_in_place,
  // The read at the start, not a save: its shared lock, each try a step.
  read_lock,
};

const char* save_step_name(SaveStep step);

// True while a save is writing to the disk, from any thread: a host that
// ends a stuck game thread waits for a save to end first.
bool save_in_progress();

// Called before each step of every save. A result other than 0 makes that
// step fail with that errno, as if the system had answered so; the callback
// may also stop or kill the program there. Empty (the default): no fault.
using SaveFault = std::function<int(SaveStep)>;
void set_save_fault(SaveFault fault);

// The most bytes one write call takes, as the system may take fewer than it
// is given (a disk filling up meanwhile); the save writes the rest with
// further calls, each a step of its own. 0 (the default): no limit.
void set_save_write_limit(size_t bytes);

// The longest a save in place, or the read at the start, waits for the lock
// on the file that another holds; past it, it goes on without. kLockWait
// unless a test sets another.
inline constexpr std::chrono::milliseconds kLockWait{1000};
void set_lock_wait(std::chrono::milliseconds wait);

}  // namespace valkore::core
