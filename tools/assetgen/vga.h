// The default VGA 256-colour palette: every colour of our art is one of its
// entries, so that loading a picture maps each pixel back to its index.
#pragma once

#include <array>
#include <cstdint>

namespace assetgen {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Entry i as 8-bit components (each 6-bit component v as v*255/63 rounded).
Rgb vga(int index);
// The 6-bit components of entry i.
std::array<uint8_t, 3> vga6(int index);
// The lowest index whose colour equals entry i's (0 for 16 and 248..255).
int vga_canonical(int index);

}  // namespace assetgen
