// What the meters' screen tools draw over the screen picture when it is shown, never into
// it: the held reference trace, dim and under the live trace, and the marker lines over
// everything. The picture the trace logic draws on stays exactly as the meter draws it;
// the overlay is composed into a copy of its pixels. Pixels are 32-bit words 0x00RRGGBB,
// rows top-down. Portable; shared by both meters.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "screen/core/ScreenMaths.h"

namespace kv {

// Overlay colours: none of them is a trace, grid, axis or background colour of either
// meter (white, red, black, grey, green).
inline constexpr uint32_t kOverlayMarker = 0xFF00FFu;     // magenta
inline constexpr uint32_t kOverlayReference = 0x008080u;  // dim teal: the held current / amplitude
inline constexpr uint32_t kOverlayReferencePhase = 0x800000u;  // maroon: the held phase
inline constexpr uint32_t kPixelWhite = 0xFFFFFFu;        // the live traces' colours
inline constexpr uint32_t kPixelRed = 0xFF0000u;

struct PixelView {
  uint32_t* pixels;
  int32_t width, height;
};

using Polyline = std::vector<std::pair<int32_t, int32_t>>;  // (column, row), joined in order

// Draws the lines (end points included) on every pixel that is not one of `keep`, so that
// the live trace stays on top.
void drawUnder(PixelView view, std::span<const Polyline> lines, uint32_t colour, std::span<const uint32_t> keep);

// A vertical marker line in `column` over rows top … bottom.
void drawMarkerLine(PixelView view, int32_t column, uint32_t colour, int32_t top = 0, int32_t bottom = kScreenBottomRow);

}  // namespace kv
