#include "screen/core/RangeChoice.h"

#include <algorithm>
#include <cmath>

#include "timemeter/core/Scales.h"

namespace kv {

namespace {

constexpr double kHalfScreen = 5;  // divisions from the centre row to an edge
constexpr double kSlack = 1e-9;    // a peak exactly on a division boundary fits
constexpr int32_t kRowsPerDivision = 30;
constexpr int32_t kCentre = 150, kBottom = 300;

}  // namespace

double rangeAmperesPerDivision(int32_t IDy, bool divider) {
  if (IDy < 0 || IDy >= kCurrentRanges) return 0.0;
  double Dy = 0;
  char16_t caption[kRangeCaptionUnits] = {};
  CalDy1(IDy, divider, Dy, caption);  // the meters' own table
  return Dy;
}

double displayDivisions(double value, double perDivision, RangeDisplay display) {
  const double v = value / perDivision;
  if (display == RangeDisplay::Linear || std::fabs(v) < 1) return v;
  return std::copysign(1 + std::log10(std::fabs(v)), v);
}

std::optional<RangeChoice> chooseRange(std::span<const double> values, RangeDisplay display, ZeroLineChoice zero,
                                       int32_t zeroRow) {
  double peak = 0;
  for (double v : values)
    if (std::isfinite(v)) peak = std::max(peak, std::fabs(v));
  if (!(peak > 0)) return std::nullopt;

  // The rows from 5 A down to 10⁻¹⁷ A a division: each step is 2 or 5 times finer, so
  // the finest range that holds the peak within five divisions shows it above one.
  RangeChoice c{0, false, std::clamp(zeroRow, 0, kBottom), false, peak};
  for (int d = 0; d < 2; ++d)
    for (int32_t i = 0; i < 18; ++i)
      if (std::fabs(displayDivisions(peak, rangeAmperesPerDivision(i, d == 1), display)) <= kHalfScreen * (1 + kSlack)) {
        c.IDy = i;
        c.divider = d == 1;
      }

  const double perDivision = rangeAmperesPerDivision(c.IDy, c.divider);
  double lo = 0, hi = 0;  // the zero line itself belongs to the picture
  for (double v : values)
    if (std::isfinite(v)) {
      const double h = displayDivisions(v, perDivision, display);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  auto fits = [&](int32_t row) {
    return row - hi * kRowsPerDivision >= -kSlack && row - lo * kRowsPerDivision <= kBottom + kSlack;
  };
  if (zero == ZeroLineChoice::Free) {
    // Centre the span lo … hi: the zero line moves k divisions down for a trace above it.
    const int32_t want = static_cast<int32_t>(std::lround((hi + lo) / 2));
    for (int32_t k = std::clamp(want, -5, 5);; k += k > 0 ? -1 : 1) {
      const int32_t row = kCentre + k * kRowsPerDivision;
      if (fits(row) || k == 0) {
        c.zeroRow = row;
        break;
      }
    }
    // A trace too tall for the centred zero line may still fit against an edge.
    if (!fits(c.zeroRow))
      for (int32_t row = 0; row <= kBottom; row += kRowsPerDivision)
        if (fits(row)) {
          c.zeroRow = row;
          break;
        }
  }
  c.holds = fits(c.zeroRow);
  return c;
}

}  // namespace kv
