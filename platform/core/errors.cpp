// Runtime errors: the error box of the failing statement, and the critical
// "Out of memory" error.
#include "platform/core/errors.h"

#include <cstdlib>

#include "platform/host.h"
#include "platform/platform.h"
#include "platform/slot_table.h"

namespace valkore {

const char* error_description(int number) {
  switch (number) {
    case kErrSubscript:
      return "Subscript out of range";
    case kErrBadFile:
      return "Bad file name or number";
    case kErrFileNotFound:
      return "File not found";
    case kErrDeviceIO:
      return "Device I/O error";
    case kErrDiskFull:
      return "Disk full";
    case kErrPastEnd:
      return "Input past end of file";
    case kErrPermission:
      return "Permission denied";
    case kErrPathNotFound:
      return "Path not found";
    case kErrInvalidHandle:
      return "Invalid handle";
  }
  return "Unknown error";
}

void raise_error(int number, const std::source_location& loc) {
  // A statement is one platform call, so its end is now: the box shows at
  // once. "No" stops the game (the host throws GameStop).
  const bool go_on =
      current_host()->error_box(number, static_cast<int>(loc.line()), error_description(number));
  if (!go_on) throw GameStop{};
}

void critical_error(int number) {
  current_host()->critical_error(number);
  std::exit(0);  // a host's box always ends the program; be sure of it
}

void raise_subscript_error(const std::source_location& loc) { raise_error(kErrSubscript, loc); }

}  // namespace valkore
