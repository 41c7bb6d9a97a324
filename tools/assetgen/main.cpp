// valkore-assetgen: writes every file of datavalkore/ into a folder.
//
//   valkore-assetgen OUT_DIR [--sheet SHEET.png] [--art ART_DIR]
//
// It prints each sound's length, peak and RMS. With --sheet it also writes a
// contact sheet: every picture doubled, and a few screens composed from them.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "assetgen.h"
#include "synth.h"

namespace {

// Any existing file is truncated. A failed open or write leaves the stream failed, and the throw
// is reported by main's handler with exit code 1.
void write_file(const std::filesystem::path& path, const assetgen::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_dir, sheet, art = ASSETGEN_ART_DIR;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A flag takes the next argument only if there is one; a trailing flag, an unknown flag or a
    // second folder falls through to the usage message.
    if (a == "--sheet" && i + 1 < argc)
      sheet = argv[++i];
    else if (a == "--art" && i + 1 < argc)
      art = argv[++i];
    else if (out_dir.empty() && a[0] != '-')
      out_dir = a;
    else {
      std::fprintf(stderr, "usage: valkore-assetgen OUT_DIR [--sheet SHEET.png] [--art ART_DIR]\n");
      return 2;
    }
  }
  if (out_dir.empty()) {
    std::fprintf(stderr, "usage: valkore-assetgen OUT_DIR [--sheet SHEET.png] [--art ART_DIR]\n");
    return 2;
  }
  try {
    // Everything is built before the folder is created, so a failure while building leaves no
    // folder behind.
    const assetgen::Assets assets = assetgen::make_assets(art);
    std::filesystem::create_directories(out_dir);
    for (const auto& f : assetgen::encode_assets(assets))
      write_file(std::filesystem::path(out_dir) / f.name, f.bytes);
    // The level table is printed only after every file has been written.
    std::printf("%-18s %8s %9s %9s\n", "sound", "seconds", "peak dB", "RMS dB");
    for (const auto& s : assets.sounds) {
      const assetgen::Level l = assetgen::measure(s.samples);
      std::printf("%-18s %8.3f %9.2f %9.2f\n", s.name.c_str(), l.seconds, l.peak_db, l.rms_db);
    }
    std::printf("%zu pictures, %zu sounds and score.txt written to %s\n", assets.pictures.size(),
                assets.sounds.size(), out_dir.c_str());
    if (!sheet.empty()) {
      // The sheet path is used as given, not placed inside OUT_DIR.
      write_file(sheet, assetgen::encode_png(assetgen::contact_sheet(assets)));
      std::printf("contact sheet: %s\n", sheet.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "valkore-assetgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
