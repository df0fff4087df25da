#include "timemeter/core/ScreenMeasure.h"

#include <algorithm>
#include <cmath>

#include "freqmeter/core/Plot.h"
#include "screen/core/Csv.h"
#include "screen/core/Engineering.h"

namespace kv {

std::optional<TimeMeasurements> measureTime(std::span<const ScreenPoint> points) {
  if (points.empty()) return std::nullopt;
  double lo = points[0].current, hi = lo, sum = 0, sumSq = 0;
  for (const ScreenPoint& p : points) {
    const double v = p.current;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    sum += v;
    sumSq += v * v;
  }
  const double n = static_cast<double>(points.size());
  // The points are single precision: a mean within one unit of the last place at the
  // peak is no measured value, only the rounding of the samples (a sine's mean is 0).
  const double resolution = std::max(std::fabs(lo), std::fabs(hi)) * 0x1p-24;
  const double mean = std::fabs(sum / n) <= resolution ? 0.0 : sum / n;
  return TimeMeasurements{points.size(), lo, hi, mean, std::sqrt(sumSq / n), hi - lo};
}

namespace {

std::u16string amperes(double v, char16_t sep) { return mun(v, sep) + u"A"; }

std::u16string pointLine(std::u16string_view name, const ScreenPoint& p, char16_t sep, const TimeOfDayFormat& tod) {
  std::u16string s(name);
  s += u"t = " + MmSs(p.time, tod) + u"   I = " + amperes(p.current, sep);
  return s;
}

}  // namespace

std::u16string timeMeasureText(const std::optional<TimeMeasurements>& m, const TimeMeasureLabels& labels,
                               const std::u16string& none, char16_t separator) {
  if (!m) return none;
  std::u16string s;
  auto line = [&](const std::u16string& caption, const std::u16string& value) { s += caption + u": " + value + u"\r\n"; };
  const std::string count = std::to_string(m->points);
  line(labels.points, std::u16string(count.begin(), count.end()));
  line(labels.minimum, engineering(m->minimum, u"A", separator));
  line(labels.maximum, engineering(m->maximum, u"A", separator));
  line(labels.mean, engineering(m->mean, u"A", separator));
  line(labels.rms, engineering(m->rms, u"A", separator));
  line(labels.peakToPeak, engineering(m->peakToPeak, u"A", separator));
  return s;
}

std::u16string timeDifferenceText(double seconds, char16_t separator) { return mun(seconds, separator) + u"s"; }

std::u16string timeTooltipText(const ScreenPoint* under, const ScreenPoint* a, const ScreenPoint* b,
                               char16_t separator, const TimeOfDayFormat& timeOfDay) {
  if (!under) return {};
  std::u16string s = pointLine(u"", *under, separator, timeOfDay);
  if (a) s += u"\r\n" + pointLine(u"A: ", *a, separator, timeOfDay);
  if (b) s += u"\r\n" + pointLine(u"B: ", *b, separator, timeOfDay);
  if (const std::optional<MarkerDifference> d = markerDifference(a, b)) {
    s += u"\r\n\u0394T = " + timeDifferenceText(d->dT, separator);
    s += u"   \u0394I = " + amperes(d->dI, separator);
    // A zero time difference has no inverse, so this part is left out. With B before A both values
    // are negative: -0.5 s gives -2 hz.
    if (d->inverseDT) s += u"   1/\u0394T = " + NumFre(*d->inverseDT, separator) + u"hz";
  }
  return s;
}

std::string timeCsv(std::span<const ScreenPoint> points) {
  CsvText csv(kTimeCsvHeader);
  for (const ScreenPoint& p : points) csv.row(p.time, p.current);
  return csv.text();
}

}  // namespace kv
