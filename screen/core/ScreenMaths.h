// Arithmetic that both meters' screens share: the picture's size, the rounding of a value
// to a pixel row or column, and the logarithmic display of a current. Portable.
#pragma once

#include <cstdint>
#include <optional>

namespace kv {

// The screen picture is 360 × 301 pixels (columns 0–359, rows 0–300), 30 per division.
inline constexpr int32_t kScreenColumns = 360;
inline constexpr int32_t kScreenBottomRow = 300;

// Rounds to the nearest integer with halves to even; nullopt when `v` is not finite or
// the result does not fit a 32-bit signed integer.
std::optional<int32_t> roundHalfEvenInt32(double v);

// Row of a current before clamping: Ipos1 − r1·30/Dy1 rounded half to even, or
// −300·sign(r1) when that cannot be formed (sign of NaN counts as 0), so that a current
// too large for 32 bits sits on the edge it went out of once clamped. Both screens.
int32_t traceRow(float r1, double Dy1, int32_t Ipos1);

// The logarithmic display of a current: within one division of the zero line linear,
// beyond it one division per decade, sign kept. Returns `r1` itself when it is 0. The
// result is single precision as the context records store it.
float logDisplayValue(float r1, double Dy1);

}  // namespace kv
