/*
 * Turns text pixel art into canvases. parse_art reads one file's lines as a small state machine:
 * outside any block, reading legend lines, or collecting grid rows. At each grid's end it converts
 * the rows, through the legend then in force, into a Canvas, mirrored and scaled as the picture
 * line asked. read_art feeds every .txt of a folder into one shared ArtBook, so picture names must
 * be unique across files, while legends and '=' references stay within a file. A malformed line
 * throws std::runtime_error naming the file and line.
 */
#include "art.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace assetgen {
namespace {

// Strips trailing carriage returns, spaces and tabs, so CRLF files parse. Leading spaces are kept
// and become part of a row.
std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

[[noreturn]] void fail(const std::string& where, int line, const std::string& what) {
  throw std::runtime_error(where + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

void parse_art(const std::string& text, const std::string& where, ArtBook& book) {
  std::istringstream in(text);
  std::map<char, int> legend;
  // This file's pictures, for reuse: their rows, mirror width and scale.
  struct Grid {
    std::vector<std::string> rows;
    int mirror_width, scale;
  };
  std::map<std::string, Grid> grids;
  enum { none, in_legend, in_grid } mode = none;
  std::string name;
  int mirror_width = 0, scale = 1;
  std::vector<std::string> rows;
  int line_no = 0, grid_start = 0;

  // Uses the current name, mirror_width, scale and legend. half is the first row's length: with
  // mirror 27, each row must hold 14 characters, and column 13 is written twice as its own mirror.
  // The raw rows are kept in grids for a later '=' copy.
  auto make = [&](const std::vector<std::string>& r, int first_line) {
    if (r.empty()) fail(where, first_line, "empty picture " + name);
    const int half = static_cast<int>(r[0].size());
    const int w = mirror_width > 0 ? mirror_width : half;
    if (mirror_width > 0 && (w + 1) / 2 != half)
      fail(where, first_line, "rows of " + name + " must hold half of its width");
    Canvas c(w, static_cast<int>(r.size()));
    for (size_t y = 0; y < r.size(); ++y) {
      if (static_cast<int>(r[y].size()) != half)
        fail(where, first_line + static_cast<int>(y) + 1, "row length differs in " + name);
      for (int x = 0; x < half; ++x) {
        const auto it = legend.find(r[y][static_cast<size_t>(x)]);
        if (it == legend.end())
          fail(where, first_line + static_cast<int>(y) + 1,
               std::string("character '") + r[y][static_cast<size_t>(x)] + "' not in the legend");
        c.set(x, static_cast<int>(y), it->second);
        if (mirror_width > 0) c.set(w - 1 - x, static_cast<int>(y), it->second);
      }
    }
    // Checked against the whole book, so a name already given in an earlier file also fails.
    if (book.count(name)) fail(where, first_line, "picture " + name + " given twice");
    book[name] = scale > 1 ? scaled(c, scale) : std::move(c);
    grids[name] = {r, mirror_width, scale};
  };

  std::string raw;
  while (std::getline(in, raw)) {
    ++line_no;
    const std::string line = trim_right(raw);
    // Inside a grid, every line up to "end" is taken as a row, blank and '#' lines included. A
    // blank line there therefore fails the row length check.
    if (mode == in_grid) {
      if (line == "end") {
        make(rows, grid_start);
        rows.clear();
        mode = none;
      } else {
        rows.push_back(line);
      }
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    if (line == "legend") {
      mode = in_legend;
      continue;
    }
    if (line.rfind("picture ", 0) == 0) {
      std::istringstream ps(line.substr(8));
      std::string word, extra;
      ps >> name >> word;
      mirror_width = 0;
      scale = 1;
      grid_start = line_no;
      if (word == "=") {
        ps >> extra;
        const auto it = grids.find(extra);
        if (it == grids.end()) fail(where, line_no, "no earlier picture " + extra);
        mirror_width = it->second.mirror_width;
        scale = it->second.scale;
        make(it->second.rows, line_no);
        mode = none;
        continue;
      }
      // Reads option words until extraction fails and leaves word empty. A non-numeric mirror or
      // scale value reads as 0 and is rejected.
      for (; !word.empty(); word.clear(), ps >> word) {
        if (word == "mirror") {
          ps >> mirror_width;
          if (mirror_width <= 0) fail(where, line_no, "bad mirror width");
        } else if (word == "scale") {
          ps >> scale;
          if (scale <= 0 || scale > 8) fail(where, line_no, "bad scale");
        } else {
          fail(where, line_no, "unexpected '" + word + "'");
        }
      }
      mode = in_grid;
      continue;
    }
    // Legend mode lasts until the next picture line. After a grid's end, further legend lines need
    // a new "legend" line first. A missing index stays -1 and is rejected.
    if (mode == in_legend) {
      std::istringstream ls(line);
      std::string key;
      int index = -1;
      ls >> key >> index;
      if (key.size() != 1 || index < 0 || index > 255) fail(where, line_no, "bad legend line");
      legend[key[0]] = index;
      continue;
    }
    fail(where, line_no, "unexpected line");
  }
  if (mode == in_grid) fail(where, grid_start, "picture " + name + " has no end");
}

ArtBook read_art(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  // Sorting fixes the reading order, and so which file reports a duplicate name, whatever order
  // the directory lists.
  std::sort(files.begin(), files.end());
  ArtBook book;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    parse_art(ss.str(), f.filename().string(), book);
  }
  return book;
}

}  // namespace assetgen
