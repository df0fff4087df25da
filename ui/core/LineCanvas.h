// The framework's portable drawing surface for pictures drawn line by line: the picture
// reloaded from its resource (which clears what was drawn), a solid one-pixel pen, and the
// two primitives move-to and line-to. A line-to draws from the current pen position to the
// given point, excluding that end point, and makes it the current position. Colours are
// 0x00BBGGRR values. Portable: ui/ImageCanvas.h implements it over an image's memory DC;
// the meters' trace and plot logic draws on it.
#pragma once

#include <cstdint>

namespace kv::ui {

// Pens the pictures are drawn with.
inline constexpr uint32_t kPenWhite = 0xFFFFFFu;
inline constexpr uint32_t kPenBlack = 0x000000u;
inline constexpr uint32_t kPenRed = 0x0000FFu;

class LineCanvas {
 public:
  virtual ~LineCanvas() = default;
  virtual void reloadScreen() = 0;
  virtual void setPen(uint32_t colour) = 0;
  virtual void moveTo(int32_t x, int32_t y) = 0;
  virtual void lineTo(int32_t x, int32_t y) = 0;
};

}  // namespace kv::ui
