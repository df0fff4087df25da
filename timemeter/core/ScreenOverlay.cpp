#include "timemeter/core/ScreenOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "timemeter/core/Scales.h"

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

std::vector<Polyline> sweepLines(std::span<const SweepPoint> sweep, double Dy1, int32_t Ipos1, TraceScale scale) {
  TimeReference r;
  for (const SweepPoint& p : sweep)
    if (p.column >= 0 && p.column < kTraceColumns) r.current[static_cast<size_t>(p.column)] = p.current;
  return timeReferenceLines(r, Dy1, Ipos1, scale);
}

int32_t currentRow(double current, double Dy1, int32_t Ipos1, TraceScale scale) {
  float v = static_cast<float>(current);
  if (scale == TraceScale::Logarithmic && v != 0.0f) v = logDisplayValue(v, Dy1);
  return std::clamp(traceRow(v, Dy1, Ipos1), 0, kTraceBottomRow);
}

double rowCurrent(int32_t row, double Dy1, int32_t Ipos1, TraceScale scale) {
  const double divisions = (Ipos1 - row) / 30.0;
  if (scale == TraceScale::Linear || std::fabs(divisions) <= 1) return divisions * Dy1;
  return std::copysign(std::pow(10.0, std::fabs(divisions) - 1), divisions) * Dy1;
}

void drawLevelMark(PixelView view, int32_t row) {
  if (row < 0 || row >= view.height) return;
  uint32_t* line = view.pixels + static_cast<size_t>(row) * static_cast<size_t>(view.width);
  const int32_t end = std::min<int32_t>(kTraceColumns, view.width);
  for (int32_t c = 0; c < end; ++c)
    if (c >= end - kLevelTabColumns || c % 4 < 2) line[c] = kOverlayLevel;
  for (int32_t r = std::max(row - 2, 0); r <= std::min(row + 2, view.height - 1); ++r)
    for (int32_t c = end - 4; c < end; ++c) view.pixels[static_cast<size_t>(r) * static_cast<size_t>(view.width) + static_cast<size_t>(c)] = kOverlayLevel;
}

std::vector<ScaleLabel> timeScaleLabels(const ScreenPoints& points, double Dt, double Dy1, int32_t Ipos1,
                                        TraceScale scale, char16_t sep, bool fromSweepStart) {
  std::vector<ScaleLabel> out;
  for (int32_t row = 0; row <= kTraceBottomRow; row += 30) {
    const double i = rowCurrent(row, Dy1, Ipos1, scale);
    const bool zero = std::fabs(i) < 1e-9 * Dy1;
    out.push_back({2, row >= 9 ? row - 9 : row + 2, compactLabel(mun(i, sep), u"A", zero)});
  }
  for (int32_t column = 60; column < kTraceColumns; column += 60) {
    double t = column * Dt / 30.0;
    if (!fromSweepStart)
      if (const auto c = points.nearestColumn(column, 30)) t = points.at(*c)->time + (column - *c) * Dt / 30.0;
    const bool zero = std::fabs(t) < 1e-9 * Dt;
    out.push_back({column, kTraceBottomRow - 9, compactLabel(mun(t, sep), u"s", zero), LabelAlign::Centre});
  }
  return out;
}

}  // namespace kv
