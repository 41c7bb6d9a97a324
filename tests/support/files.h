// Files and folders for tests: whole-file reads and writes, a temporary
// folder that cleans up after itself, and a program folder that is the
// working directory while it lives.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/data_folder.h"

namespace valkore::testing {

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// A fresh folder in the temporary directory, removed with everything in it
// (write access given back first, for what a test made read-only).
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A temporary folder standing for the program's folder: the working
// directory while it lives (the old one comes back at the end). The game
// reads data() as datavalkore/: empty, or filled by write_data_folder.
class ProgramFolder {
 public:
  ProgramFolder();
  explicit ProgramFolder(DataPictures pictures);
  ~ProgramFolder();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path data() const { return dir_.path() / "datavalkore"; }

 private:
  TempFolder dir_;
  std::filesystem::path old_;
};

}  // namespace valkore::testing
