#include "freqmeter/core/Plot.h"

#include <cmath>
#include <limits>

#include "plugin/core/NumberFormat.h"
#include "screen/core/ScreenMaths.h"

namespace kv {
namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kDegreesPerRow = 2.4;

// What a record can hold: a finite 32-bit float, else 0.
float storable(double v) {
  const float f = static_cast<float>(v);
  return std::isfinite(f) ? f : 0.0f;
}

}  // namespace

double phase(double x, double y) {
  if (x > 0) return std::atan(y / x) * kDegreesPerRadian;
  if (x == 0) return y < 0 ? -90.0 : 90.0;
  // atan covers only -90 to 90 degrees, so the left half-plane is shifted by the sign of y: for -1
  // - 1i, 45 - 180 gives -135.
  if (y < 0) {
    const double p = std::atan(y / x) * kDegreesPerRadian - 180.0;
    return p == -180.0 ? 180.0 : p;
  }
  return std::atan(y / x) * kDegreesPerRadian + 180.0;
}

// The last point stays below the upper bound: with Fq 1000, linear index 119 gives 991.675 Hz. On
// the logarithmic axis with 3 decades, index 40 gives 10 Hz.
double pointFrequency(int32_t index, FrequencyAxis axis, double Fq, int32_t iHaut) {
  if (axis == FrequencyAxis::Linear) return index * (Fq - 1.0) / 120.0 + 1.0;
  const int64_t product = static_cast<int64_t>(index) * iHaut;
  return std::pow(10.0, static_cast<double>(product) / 120.0);
}

std::optional<PlotRows> ResponsePlot::addPoint(float re, float im, const PlotSettings& s,
                                               PlotCanvas& canvas) {
  if (i1 < 0 || i1 / kColumnsPerPoint >= kPlotPoints) return std::nullopt;
  const int32_t index = i1 / kColumnsPerPoint;
  const double x = re, y = im;
  const bool finite = std::isfinite(x) && std::isfinite(y);

  const double ph = finite ? phase(x, y) : std::numeric_limits<double>::quiet_NaN();
  int32_t i0 = roundHalfEvenInt32(s.Ipos1 + 75 - ph / kDegreesPerRow).value_or(s.Ipos1 + 75);

  float r1 = static_cast<float>(std::sqrt(x * x + y * y));
  ValFreqPoint& point = ValFreq[index];
  point.phase = finite ? storable(ph) : 0.0f;
  point.amplitude = finite ? storable(r1) : 0.0f;
  point.frequency = storable(pointFrequency(index, s.axis, s.Fq, s.iHaut));

  if (s.scale == AmplitudeScale::Logarithmic && r1 != 0.0f) r1 = logDisplayValue(r1, s.Dy1);
  // An amplitude too large for a row is drawn on the screen's top edge, as the time screen
  // draws it (on the zero line it would read as no current at all); a current that is not
  // finite is kept as 0 and sits on the zero line.
  int32_t i2 = finite ? traceRow(r1, s.Dy1, s.Ipos1) : s.Ipos1;

  if (i1 == 0) canvas.reloadScreen();

  if (i0 > 300) i0 = 300;
  if (i0 < s.Ipos1) i0 = s.Ipos1;
  canvas.setPen(kPenRed);
  if (i1 == 0) canvas.moveTo(0, i0);
  else canvas.moveTo(i1, Ir2);
  canvas.lineTo(i1 + kColumnsPerPoint, i0);
  Ir2 = i0;

  if (i2 < 0) i2 = 0;
  if (i2 > s.Ipos1) i2 = s.Ipos1;
  canvas.setPen(kPenWhite);
  if (i1 == 0) canvas.moveTo(0, i2);
  else canvas.moveTo(i1, Ij2);
  canvas.lineTo(i1 + kColumnsPerPoint, i2);
  Ij2 = i2;

  i1 += kColumnsPerPoint;
  return PlotRows{i0, i2};
}

std::u16string Num(double value, char16_t separator) {
  if (std::fabs(value) > 0.9) return formatFixed(value, 1, 3, separator) + u" ";
  double d = value;
  // 0.0123 becomes 12.3 after one step and prints as 12.300m. When no step passes 0.9, d is
  // already in femto units for the final format.
  for (const char16_t* prefix : {u"m", u"\u00B5", u"n", u"p", u"f"}) {
    d *= 1000.0;
    if (std::fabs(d) > 0.9) return formatFixed(d, 1, 3, separator) + prefix;
  }
  return formatFixed(d, 1, 5, separator) + u"f";
}

std::u16string NumFre(double value, char16_t separator) {
  if (std::fabs(value) < 1000.0) return formatFixed(value, 1, 3, separator) + u" ";
  double d = value;
  for (const char16_t* prefix : {u"K", u"M", u"G", u"T"}) {
    d /= 1000.0;
    if (std::fabs(d) < 1000.0) return formatFixed(d, 1, 3, separator) + prefix;
  }
  return formatFixed(d, 1, 0, separator) + u"T";
}

std::optional<CursorTexts> cursorReadOut(const ValFreqArray& points, int32_t X, char16_t separator) {
  const int32_t index = X / kColumnsPerPoint;  // C++ division truncates towards zero
  // Column 359 reads record 119; column 360 gives 120 and is refused.
  if (index < 0 || index >= kPlotPoints) return std::nullopt;
  const ValFreqPoint& p = points[index];
  return CursorTexts{Num(p.amplitude, separator) + u"A", NumFre(p.frequency, separator) + u"hz",
                     formatFixed(p.phase, 1, 1, separator) + u"\u00B0"};
}

}  // namespace kv
