// The test sound: a short silent WAV that every host loads.
#pragma once

#include <filesystem>
#include <string>

namespace valkore::testing {

// 64 frames of 16-bit stereo silence at 22,050 Hz, as the bytes of a file.
std::string wav_bytes();
void write_wav(const std::filesystem::path& path);

}  // namespace valkore::testing
