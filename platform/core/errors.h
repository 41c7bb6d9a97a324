// Numbered runtime errors of the platform operations, and the critical error.
#pragma once

#include <source_location>

namespace valkore {

inline constexpr int kErrSubscript = 9;        // "Subscript out of range"
inline constexpr int kErrBadFile = 52;         // "Bad file name or number"
inline constexpr int kErrFileNotFound = 53;    // "File not found"
inline constexpr int kErrPastEnd = 62;         // "Input past end of file"
inline constexpr int kErrPermission = 70;      // "Permission denied"
inline constexpr int kErrPathNotFound = 76;    // "Path not found"
inline constexpr int kErrInvalidHandle = 258;  // "Invalid handle"

const char* error_description(int number);

// Raises runtime error `number` for the game statement at `loc`: the host
// shows the error box with that line; "Yes" returns, "No" stops the game
// (GameStop is thrown).
void raise_error(int number, const std::source_location& loc);

// Exhausted memory: the "Out of memory" box with its number 1..17, then the
// program ends with status 0.
[[noreturn]] void critical_error(int number);

}  // namespace valkore
