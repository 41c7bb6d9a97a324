// Sound loading on any bytes: the file loaded by both hosts, the headless
// one through the platform's load_sound (the codec's check, then SDL's WAV
// reader) and the SDL host's mixer on the dummy audio driver (the check,
// then the mixer's reader and its conversion to the device's format).
//
// Properties: nothing crashes, hangs or takes unbounded memory; no error
// box; a handle is 0 or at least 2; both hosts agree on whether the file can
// be read; the codec's reader of the file, which reads only the parts it
// takes, makes what it makes of the whole file's bytes; the file the codec
// makes for the library of one that loads is plain (made again from itself,
// it is the same) and the library reads its samples whole.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/codec/codec.h"
#include "platform/headless/headless_host.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_host.h"
#include "tests/fuzz/fuzz_support.h"

using namespace valkore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool dummy_audio = setenv("SDL_AUDIODRIVER", "dummy", 1) == 0;
  FUZZ_CHECK(dummy_audio);
  static const std::filesystem::path file = fuzz::scratch_dir() / "sound.wav";
  fuzz::write_input(file, data, size);

  HeadlessHost headless;
  start_headless(headless);
  const Num h = load_sound(file.string());
  FUZZ_CHECK(headless.boxes().empty());
  FUZZ_CHECK(h == 0 || h >= 2);

  // Opening the audio device costs more than a load: one host takes 256
  // inputs, then a new one (the old one freeing its sounds) takes over.
  static std::unique_ptr<sdl::SdlHost> mixer;
  static int uses = 0;
  if (uses++ % 256 == 0) {
    mixer.reset();
    mixer = std::make_unique<sdl::SdlHost>();
  }
  const int m = mixer->load_sound(file.string());
  FUZZ_CHECK(m == 0 || m >= 2);
  FUZZ_CHECK((h == 0) == (m == 0));
  const std::optional<std::string> plain = codec::read_sound(file.string());
  FUZZ_CHECK(plain == codec::plain_wav(std::string(reinterpret_cast<const char*>(data), size)));
  if (h == 0) return 0;

  FUZZ_CHECK(plain && codec::plain_wav(*plain) == plain);
  SDL_AudioSpec format;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  FUZZ_CHECK(SDL_LoadWAV_RW(SDL_RWFromConstMem(plain->data(), static_cast<int>(plain->size())), 1, &format,
                            &buffer, &length));
  // 44 bytes of header, the samples, a pad byte after an odd number of them
  FUZZ_CHECK(plain->size() == 44 + size_t{length} + length % 2);
  FUZZ_CHECK(plain->compare(44, length, reinterpret_cast<const char*>(buffer), length) == 0);
  SDL_FreeWAV(buffer);
  return 0;
}
