#include "screen/core/ScreenMaths.h"

#include <cmath>
#include <limits>

namespace kv {

std::optional<int32_t> roundHalfEvenInt32(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double f = std::floor(v);
  const double frac = v - f;
  double r;
  // floor keeps frac non-negative for negative values too: -1.5 gives f = -2 and frac = 0.5, and
  // stays at the even -2.
  if (frac < 0.5) r = f;
  else if (frac > 0.5) r = f + 1.0;
  else r = std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
  if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      r > static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::nullopt;
  return static_cast<int32_t>(r);
}

int32_t traceRow(float r1, double Dy1, int32_t Ipos1) {
  if (auto y = roundHalfEvenInt32(Ipos1 - static_cast<double>(r1) * 30.0 / Dy1)) return *y;
  const int32_t sign = r1 > 0.0f ? 1 : (r1 < 0.0f ? -1 : 0);
  return -300 * sign;
}

float logDisplayValue(float r1, double Dy1) {
  if (r1 == 0.0f) return r1;
  double v = r1 / Dy1;
  if (std::fabs(v) >= 1.0) {
    // With Dy1 = 30, a current of 300 is 10 divisions, so v becomes 2 and the result 60.
    v = 1.0 + std::log10(std::fabs(v));
    if (r1 < 0.0f) v = -v;
  }
  return static_cast<float>(v * Dy1);
}

}  // namespace kv
