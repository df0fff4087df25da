// The drawing surface of the meters' instrument screens, as the trace and plot logic sees
// it: the screen picture reloaded (which clears any trace), a solid one-pixel pen, and the
// two primitives move-to and line-to. A line-to draws from the current pen position to the
// given point, excluding that end point, and makes it the current position. Colours are
// 0x00BBGGRR values. Portable: the Windows side implements it over a memory DC.
#pragma once

#include <cstdint>

namespace kv {

inline constexpr uint32_t kPenWhite = 0xFFFFFFu;
inline constexpr uint32_t kPenBlack = 0x000000u;
inline constexpr uint32_t kPenRed = 0x0000FFu;

class TraceCanvas {
 public:
  virtual ~TraceCanvas() = default;
  virtual void reloadScreen() = 0;
  virtual void setPen(uint32_t colour) = 0;
  virtual void moveTo(int32_t x, int32_t y) = 0;
  virtual void lineTo(int32_t x, int32_t y) = 0;
};

}  // namespace kv
