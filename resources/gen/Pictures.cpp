// Drawing and encoding of the library's pictures.
#include "resources/gen/Pictures.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace kv::pictures {
namespace {

// Low byte first, as both file formats require: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// BITMAPINFOHEADER, palette and 4-bit rows; `heightField` is the header's height (twice
// the image height in an icon).
void putDib4(std::vector<uint8_t>& b, const Indexed& img, int32_t heightField) {
  // Rows are padded to a multiple of 4 bytes: 371 pixels take 1484 bits, rounded up to 47 words,
  // or 188 bytes.
  const uint32_t stride = ((uint32_t(img.width) * 4 + 31) / 32) * 4;
  put32(b, 40);
  put32(b, uint32_t(img.width));
  put32(b, uint32_t(heightField));
  put16(b, 1);   // planes
  put16(b, 4);   // bits per pixel
  put32(b, 0);   // BI_RGB
  // Counts the colour rows only, from the image's real height, even when heightField is doubled
  // for an icon.
  put32(b, stride * uint32_t(img.height));
  put32(b, 2835);  // 72 dpi
  put32(b, 2835);
  put32(b, 16);
  put32(b, 16);
  for (uint32_t c : standardPalette()) {  // RGBQUAD: blue, green, red, 0
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
    b.push_back(uint8_t(c >> 16));
    b.push_back(0);
  }
  // A positive header height means bottom-up storage, so the last image row goes out first.
  for (int y = img.height - 1; y >= 0; --y) {
    // Zero-filled because pixels are OR-ed in, the even column in the high half: colours 9 and 15
    // side by side give 0x9F.
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < img.width; ++x)
      row[std::size_t(x / 2)] |= uint8_t((img.at(x, y) & 0x0F) << (x % 2 ? 0 : 4));
    b.insert(b.end(), row.begin(), row.end());
  }
}

// A picture from rows of characters: '.' is `background`, others by `key`.
Indexed fromArt(const std::vector<std::string_view>& rows, uint8_t background,
                std::string_view keys, const std::vector<uint8_t>& values) {
  // The first row sets the width, so there must be at least one row and none may be shorter.
  Indexed img(int(rows.front().size()), int(rows.size()), background);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // The position in keys selects the entry in values, so values must be at least as long as
      // keys. Unlisted characters keep the background.
      const std::size_t k = keys.find(rows[std::size_t(y)][std::size_t(x)]);
      if (k != std::string_view::npos) img.set(x, y, values[k]);
    }
  return img;
}

// The transport glyph frame: olive face, white upper-left bevel, black lower-right edge
// with a grey inner shadow.
Indexed glyphFrame() {
  Indexed g(16, 16, Olive);
  // The last pass, i = 15, repaints the corners (15, 0) and (0, 15) white, after i = 0 had made
  // them black.
  for (int i = 0; i < 16; ++i) {
    g.set(i, 0, White);
    g.set(0, i, White);
    g.set(i, 15, Black);
    g.set(15, i, Black);
  }
  for (int i = 1; i < 15; ++i) {
    g.set(i, 14, Gray);
    g.set(14, i, Gray);
  }
  return g;
}

}  // namespace

// Entries are 0xRRGGBB and a pixel stores its position here, so reordering them recolours every
// picture.
const std::array<uint32_t, 16>& standardPalette() {
  static const std::array<uint32_t, 16> p = {
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
  };
  return p;
}

// Painted back to front, each step overwriting the last: background, grid, then axes with their
// ticks. Drawing the grid later would cut through the vertical axis.
Indexed oscilloscopeScreen() {
  constexpr int kWidth = 371, kHeight = 328;
  Indexed s(kWidth, kHeight, Gray);  // margins: columns 360-369, rows 301-327
  for (int y = 0; y <= 300; ++y)
    for (int x = 0; x <= 359; ++x) s.set(x, y, Black);
  for (int y = 0; y < kHeight; ++y) s.set(370, y, White);
  for (int x = 0; x <= 3; ++x) s.set(x, 300, Gray);
  for (int row = 30; row <= 270; row += 30) {
    if (row == 150) continue;  // the axis row
    for (int x = 0; x <= 369; ++x) s.set(x, row, Gray);
  }
  for (int x = 0; x <= 359; ++x) s.set(x, 150, Lime);
  // Twelve ticks, 30 columns apart from 29 to 359; the sixth falls on column 179, where the
  // vertical axis stands.
  for (int col = 29; col <= 359; col += 30)
    for (int y = 146; y <= 154; ++y) s.set(col, y, Lime);
  for (int y = 0; y <= 300; ++y) s.set(179, y, Lime);
  // Starts at 0 and includes 300, so both ends of the axis get a tick.
  for (int row = 0; row <= 300; row += 30)
    for (int x = 175; x <= 183; ++x) s.set(x, row, Lime);
  return s;
}

Indexed meterSymbol() {
  return fromArt({
      "........#.......",
      "........#.......",
      "........#.......",
      "......#####.....",
      "....##.....##...",
      "....#...r...#...",
      "...#...r.r...#..",
      "...#...r.r...#..",
      "...#..rrrrr..#..",
      "...#..r...r..#..",
      "...#..r...r..#..",
      "....#.......#...",
      "....##.....##...",
      "......#####.....",
      "........#.......",
      "........#.......",
  }, White, "#r", {Black, Red});
}

Indexed glyphRecord() {
  Indexed g = glyphFrame();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The centre lies between pixels 7 and 8, which keeps the disc symmetric in an even-sized
      // glyph. It spans 8 pixels, columns and rows 4 to 11.
      const double dx = x - 7.5, dy = y - 7.5;
      if (dx * dx + dy * dy <= 4.3 * 4.3) g.set(x, y, Black);
    }
  return g;
}

Indexed glyphPlay() {
  Indexed g = glyphFrame();
  // Apex at column 11, rows 7-8; base at column 5, rows 3..12.
  for (int x = 5; x <= 11; ++x) {
    // Multiplying before dividing matters, as 4 / 6 alone is 0 in integers. Column 5 gives 4 (rows
    // 3 to 12), column 8 gives 2 (rows 5 to 10), column 11 gives 0 (rows 7 and 8).
    const int half = (11 - x) * 4 / 6;
    for (int y = 7 - half; y <= 8 + half; ++y) g.set(x, y, Black);
  }
  return g;
}

Indexed glyphStop() {
  Indexed g = glyphFrame();
  for (int y = 4; y <= 11; ++y)
    for (int x = 4; x <= 11; ++x) g.set(x, y, Black);
  return g;
}

Indexed windowIcon() {
  // A small instrument: grey case, black screen with a green axis and grid, a yellow
  // sine trace, and a red power lamp.
  Indexed ic(32, 32, Black);  // black: the transparent surround (masked out)
  for (int y = 2; y <= 29; ++y)
    for (int x = 1; x <= 30; ++x) ic.set(x, y, Silver);
  for (int i = 1; i <= 30; ++i) {
    ic.set(i, 2, White);
    ic.set(i, 29, Gray);
  }
  for (int y = 2; y <= 29; ++y) {
    ic.set(1, y, White);
    ic.set(30, y, Gray);
  }
  // Black is the colour masked out when the icon is encoded, so anything drawn inside the case
  // must use another index to stay opaque.
  for (int y = 4; y <= 23; ++y)
    for (int x = 3; x <= 28; ++x) ic.set(x, y, Navy);
  for (int x = 3; x <= 28; ++x) ic.set(x, 13, Green);
  for (int y = 4; y <= 23; ++y) ic.set(15, y, Green);
  for (int x = 3; x <= 28; ++x) {
    // One full period over the 26 screen columns. Rows grow downwards, hence the subtraction: the
    // crest at column 9 is row 6 and the trough at column 22 is row 20, both inside the screen.
    const int y = 13 - int(std::lround(7.0 * std::sin((x - 3) * 2.0 * 3.14159265358979 / 26.0)));
    ic.set(x, y, Yellow);
  }
  for (int y = 25; y <= 27; ++y)
    for (int x = 25; x <= 27; ++x) ic.set(x, y, Red);
  for (int x = 4; x <= 12; ++x) ic.set(x, 26, Gray);
  return ic;
}

std::vector<uint8_t> encodeBmp4(const Indexed& image) {
  const uint32_t stride = ((uint32_t(image.width) * 4 + 31) / 32) * 4;
  // File header, info header and 16 palette entries of 4 bytes: pixels start at byte 118.
  const uint32_t offset = 14 + 40 + 16 * 4;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  put32(b, offset + stride * uint32_t(image.height));
  put32(b, 0);
  put32(b, offset);
  putDib4(b, image, image.height);
  return b;
}

// The bitmap is built first because the directory entry in front of it must state its size. A 32
// by 32 image takes 40 + 64 + 512 bytes plus 128 of mask, 744 in all.
std::vector<uint8_t> encodeIco4(const Indexed& image, int transparent) {
  std::vector<uint8_t> dib;
  // The doubled height covers the colour rows and the mask rows that follow them.
  putDib4(dib, image, image.height * 2);
  // The AND mask: 1 = transparent, bottom-up rows padded to 4 bytes.
  const uint32_t maskStride = ((uint32_t(image.width) + 31) / 32) * 4;
  for (int y = image.height - 1; y >= 0; --y) {
    // The leftmost pixel is the top bit: column 10 sets 0x20 in byte 1.
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < image.width; ++x)
      if (image.at(x, y) == transparent) row[std::size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    dib.insert(dib.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> b;
  put16(b, 0);
  put16(b, 1);  // icon
  put16(b, 1);  // one image
  // One byte per dimension, so 256 is the largest size: it wraps to 0, which the format reads as
  // 256.
  b.push_back(uint8_t(image.width));
  b.push_back(uint8_t(image.height));
  b.push_back(16);  // colours
  b.push_back(0);
  put16(b, 1);
  put16(b, 4);
  put32(b, uint32_t(dib.size()));
  // The data follows the 6-byte header and the single 16-byte entry, at offset 22; a second image
  // would move it.
  put32(b, 6 + 16);
  b.insert(b.end(), dib.begin(), dib.end());
  return b;
}

}  // namespace kv::pictures
