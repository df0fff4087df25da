/*
 * Draws lines and markers straight into the caller's pixels, clipped to the view, so coordinates
 * may lie outside the picture.
 */
#include "screen/core/Overlay.h"

#include <algorithm>
#include <cstdlib>

namespace kv {

namespace {

template <class Plot>
void rasterLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Plot plot) {
  // Bresenham's algorithm with dy kept negative, so one error term serves every direction: (0,0)
  // to (2,1) starts with err = 1 and plots (0,0), (1,1), (2,1).
  const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int32_t err = dx + dy;
  for (;;) {
    plot(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    const int32_t e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
}

}  // namespace

void drawUnder(PixelView view, std::span<const Polyline> lines, uint32_t colour, std::span<const uint32_t> keep) {
  auto plot = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= view.width || y >= view.height) return;
    uint32_t& p = view.pixels[static_cast<size_t>(y) * static_cast<size_t>(view.width) + static_cast<size_t>(x)];
    // The top byte is masked off before the comparison, so entries of `keep` match only as plain
    // 0x00RRGGBB.
    if (std::find(keep.begin(), keep.end(), p & 0xFFFFFFu) == keep.end()) p = colour;
  };
  for (const Polyline& line : lines) {
    // A single point has no segment for the loop below; an empty line draws nothing.
    if (line.size() == 1) plot(line[0].first, line[0].second);
    for (size_t i = 1; i < line.size(); ++i)
      rasterLine(line[i - 1].first, line[i - 1].second, line[i].first, line[i].second, plot);
  }
}

void drawMarkerLine(PixelView view, int32_t column, uint32_t colour, int32_t top, int32_t bottom) {
  if (column < 0 || column >= view.width) return;
  for (int32_t y = std::max(top, 0); y <= bottom && y < view.height; ++y)
    view.pixels[static_cast<size_t>(y) * static_cast<size_t>(view.width) + static_cast<size_t>(column)] = colour;
}

}  // namespace kv
