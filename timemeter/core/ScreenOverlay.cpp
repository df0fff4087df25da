/*
 * Freezes the current of each occupied column, then turns those currents into screen lines on
 * demand. Rows are computed at drawing time, so one held trace can follow later changes of range,
 * zero line or scale.
 */
#include "timemeter/core/ScreenOverlay.h"

#include <algorithm>
#include <cstdlib>

namespace kv {

bool TimeReference::empty() const {
  return std::none_of(current.begin(), current.end(), [](const auto& c) { return c.has_value(); });
}

TimeReference holdTimeReference(const ScreenPoints& points) {
  TimeReference ref;
  for (int32_t c = 0; c < kTraceColumns; ++c)
    if (const ScreenPoint* p = points.at(c)) ref.current[static_cast<size_t>(c)] = p->current;
  return ref;
}

std::vector<Polyline> timeReferenceLines(const TimeReference& ref, double Dy1, int32_t Ipos1, TraceScale scale) {
  std::vector<Polyline> lines;
  Polyline line;
  for (int32_t c = 0; c < kTraceColumns; ++c) {
    const auto& i = ref.current[static_cast<size_t>(c)];
    if (!i) {
      // Columns 0 to 2 and 5 held give two lines, the second with a single vertex. The clear makes
      // the moved-from vector reusable.
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      continue;
    }
    float v = *i;
    // Zero bypasses the logarithmic display, as in drawTracePoint.
    if (scale == TraceScale::Logarithmic && v != 0.0f) v = logDisplayValue(v, Dy1);
    line.emplace_back(c, std::clamp(traceRow(v, Dy1, Ipos1), 0, kTraceBottomRow));
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace kv
