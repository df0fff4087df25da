// The instrument screen as its description states it, pixel by pixel, written
// independently of the generator so that the two can be compared. Shared by the native
// test of the generated file and the Windows test of the library's resource.
#pragma once

#include <cstdint>

namespace kv::testing {

inline constexpr int kScreenWidth = 371;
inline constexpr int kScreenHeight = 328;

inline constexpr uint32_t kRgbBlack = 0x000000, kRgbGray = 0x808080, kRgbLime = 0x00FF00,
                          kRgbWhite = 0xFFFFFF;

// 0xRRGGBB of the screen bitmap at (x, y); later rules of the description lie over
// earlier ones: the axes and their ticks over the grid, the grid over the black screen.
inline uint32_t expectedScreenPixel(int x, int y) {
  if (x == 370) return kRgbWhite;
  const bool inScreen = x <= 359 && y <= 300;
  if (x == 179 && y <= 300) return kRgbLime;                             // vertical axis
  if (y <= 300 && y % 30 == 0 && x >= 175 && x <= 183) return kRgbLime;  // its ticks
  if (y == 150 && x <= 359) return kRgbLime;                             // horizontal axis
  if (x <= 359 && x % 30 == 29 && y >= 146 && y <= 154) return kRgbLime; // its ticks
  if (y >= 30 && y <= 270 && y % 30 == 0 && x <= 369) return kRgbGray;   // grid
  if (y == 300 && x <= 3) return kRgbGray;
  return inScreen ? kRgbBlack : kRgbGray;                                // margins
}

}  // namespace kv::testing
