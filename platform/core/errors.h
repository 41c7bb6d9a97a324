// Numbered runtime errors of the platform operations, and the critical error.
#pragma once

#include <source_location>

namespace valkore {

inline constexpr int kErrSubscript = 9;        // "Subscript out of range"
inline constexpr int kErrBadFile = 52;         // "Bad file name or number"
inline constexpr int kErrFileNotFound = 53;    // "File not found"
inline constexpr int kErrDeviceIO = 57;        // "Device I/O error"
inline constexpr int kErrDiskFull = 61;        // "Disk full"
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
// program ends with status 0. The number tells which allocation failed:
inline constexpr int kMemImage = 1;    // an image (create_image)
inline constexpr int kMemPicture = 2;  // a decoded picture (load_picture)
inline constexpr int kMemSound = 3;    // a decoded sound (load_sound)
inline constexpr int kMemFile = 4;     // a text file's contents (open_file, write_text_to_file)
inline constexpr int kMemText = 5;     // any other: the texts the game makes
[[noreturn]] void critical_error(int number);

}  // namespace valkore
