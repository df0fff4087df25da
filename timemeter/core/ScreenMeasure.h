// What the time-domain meter's screen tools say about the points on the screen: the
// measurements (minimum, maximum, mean, RMS, peak-to-peak), the tracking tooltip's text
// with the marker differences, and the CSV of the screen. Texts use the meter's own
// notations: the clock text for times on the screen, engineering notation (mun) for
// currents and time differences, and the frequency notation of the response plot for
// 1/ΔT. Portable.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "timemeter/core/Scales.h"
#include "timemeter/core/ScreenPoints.h"

namespace kv {

struct TimeMeasurements {
  size_t points;
  double minimum, maximum, mean, rms, peakToPeak;  // amperes
};

// Of the currents of `points`; nothing when there is none.
std::optional<TimeMeasurements> measureTime(std::span<const ScreenPoint> points);

// Localised captions of the measurement lines, in this order.
struct TimeMeasureLabels {
  std::u16string points, minimum, maximum, mean, rms, peakToPeak;
};

// One line per measurement, "caption: value", ended by CR LF; `none` alone when there is
// no point.
std::u16string timeMeasureText(const std::optional<TimeMeasurements>& m, const TimeMeasureLabels& labels,
                               const std::u16string& none, char16_t separator = u'.');

// Text of the tracking tooltip: the time (clock text) and the current of the point under
// the mouse, then, with markers, each marked point and, with both, ΔT, ΔI and 1/ΔT.
// Lines are separated by CR LF. Empty when no point is under the mouse.
std::u16string timeTooltipText(const ScreenPoint* under, const ScreenPoint* a, const ScreenPoint* b,
                               char16_t separator = u'.', const TimeOfDayFormat& timeOfDay = fixedTimeOfDay);

// Engineering notation of a time difference in seconds ("001.000ms"), as mun writes a
// current.
std::u16string timeDifferenceText(double seconds, char16_t separator = u'.');

// time_s,current_A rows of the points, in their order.
std::string timeCsv(std::span<const ScreenPoint> points);

}  // namespace kv
