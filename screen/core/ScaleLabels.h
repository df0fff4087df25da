// The scale labels of both meters' screens: the value of each grid line written over the
// screen by the overlay (never into the meter's picture), in a small bitmap font of its
// own, so that the same pixels come out on every system and in every test. Portable.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "screen/core/Overlay.h"

namespace kv {

inline constexpr uint32_t kOverlayLabel = 0xFFFF00u;  // yellow: no trace, grid or overlay colour
inline constexpr int32_t kGlyphWidth = 5, kGlyphHeight = 7, kGlyphAdvance = 6;

enum class LabelAlign { Left, Right, Centre };

struct ScaleLabel {
  int32_t x, y;  // the anchor column (by `align`) and the top row of the text
  std::u16string text;
  LabelAlign align = LabelAlign::Left;
};

// Width in pixels of `text` in the label font (characters it has no glyph for count as a
// blank).
int32_t labelWidth(const std::u16string& text);

// Draws the labels in `colour` on every pixel that is not one of `keep` (the live trace
// stays on top), clipped to the picture.
void drawLabels(PixelView view, std::span<const ScaleLabel> labels, uint32_t colour, std::span<const uint32_t> keep);

// A value in one of the meters' engineering notations ("002.500m", "1.000K") made short
// for a label: leading zeros, trailing decimal zeros and blanks dropped ("2.5m", "1K"),
// then `unit` appended. "0" and the unit for an exact zero (the notations would give a
// femto prefix).
std::u16string compactLabel(const std::u16string& notation, const std::u16string& unit, bool zero = false);

}  // namespace kv
