// The library's pictures, drawn from their descriptions as 16-colour indexed images, and
// their encoding as BMP (4 bits per pixel) and ICO files. Portable: the generator runs on
// the build machine, and the native tests read the same bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::pictures {

// Indexes into the standard 16-colour palette.
enum Index : uint8_t {
  Black = 0, Maroon, Green, Olive, Navy, Purple, Teal, Silver,
  Gray, Red, Lime, Yellow, Blue, Fuchsia, Aqua, White,
};

// The standard 16-colour palette as 0xRRGGBB, in index order.
const std::array<uint32_t, 16>& standardPalette();

struct Indexed {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // row-major, top row first, one palette index per pixel

  Indexed(int w, int h, uint8_t fill) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}
  uint8_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  // Out-of-range writes are ignored.
  void set(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = v;
  }
};

Indexed oscilloscopeScreen();  // "OSCILLO", 371 x 328
Indexed meterSymbol();         // "Image0", 16 x 16
Indexed glyphRecord();         // "GlyphRec": round dot
Indexed glyphPlay();           // "GlyphPlay": right-pointing triangle
Indexed glyphStop();           // "GlyphStop": square
Indexed windowIcon();          // "MAINICON", 32 x 32

// A BMP file (BITMAPFILEHEADER, BITMAPINFOHEADER, 16 palette entries, bottom-up rows of
// 4-bit pixels padded to 4 bytes).
std::vector<uint8_t> encodeBmp4(const Indexed& image);
// An ICO file with the one 4-bit image; pixels of index `transparent` are masked out.
std::vector<uint8_t> encodeIco4(const Indexed& image, int transparent);

}  // namespace kv::pictures
