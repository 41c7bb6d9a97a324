/*
 * Writes the short silent stereo WAV from wav_bytes to a file.
 */
#include "tests/support/sounds.h"

#include "tests/support/files.h"

namespace valkore::testing {

void write_wav(const std::filesystem::path& path) { write_file(path, wav_bytes()); }

}  // namespace valkore::testing
