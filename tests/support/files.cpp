/*
 * Provides whole-file binary reads and writes, plus two folders tied to object lifetime.
 * TempFolder creates a unique directory with mkdtemp. On destruction it first adds owner access to
 * everything beneath it, then removes the tree, ignoring errors. ProgramFolder holds a TempFolder,
 * creates its datavalkore subfolder, and makes the folder the working directory until its
 * destructor restores the earlier one.
 */
#include "tests/support/files.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace valkore::testing {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TempFolder::TempFolder() {
  std::string tmpl = (fs::temp_directory_path() / "valkore-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in the buffer in place, which is why it gets tmpl.data(). When it
  // fails the test program aborts.
  if (!::mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

ProgramFolder::ProgramFolder() : old_(fs::current_path()) {
  fs::create_directories(data());
  fs::current_path(dir_.path());
}

ProgramFolder::ProgramFolder(DataPictures pictures) : ProgramFolder() { write_data_folder(data(), pictures); }

ProgramFolder::~ProgramFolder() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

}  // namespace valkore::testing
