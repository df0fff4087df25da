// What the time-domain meter's overlay draws (see screen/core/Overlay.h): the held
// reference trace, the triggered sweep with its level, and the scale labels. Portable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "screen/core/Overlay.h"
#include "screen/core/ScaleLabels.h"
#include "timemeter/core/ScreenPoints.h"
#include "timemeter/core/Trace.h"
#include "timemeter/core/Trigger.h"

namespace kv {

// The held trace of the time-domain meter: the true current of each column when it was held.
struct TimeReference {
  std::array<std::optional<float>, kTraceColumns> current{};
  bool empty() const;
};
TimeReference holdTimeReference(const ScreenPoints& points);

// The held trace as it is drawn now: each current through the logarithmic display when
// `scale` says so, on the rows of the zero line and range in force, clamped to the screen;
// neighbouring held columns joined, a gap where a column held nothing.
std::vector<Polyline> timeReferenceLines(const TimeReference& ref, double Dy1, int32_t Ipos1, TraceScale scale);

// A triggered sweep as the same lines, its columns from the sweep's start.
std::vector<Polyline> sweepLines(std::span<const SweepPoint> sweep, double Dy1, int32_t Ipos1, TraceScale scale);

// The row a current is drawn on (through the logarithmic display when `scale` says so),
// clamped to the screen; and the current a row stands for, its inverse.
int32_t currentRow(double current, double Dy1, int32_t Ipos1, TraceScale scale);
double rowCurrent(int32_t row, double Dy1, int32_t Ipos1, TraceScale scale);

// The trigger level: a dotted line across the screen and a solid tab at its right end,
// the handle that a drag moves.
inline constexpr uint32_t kOverlayLevel = 0xFF8000u;  // orange
inline constexpr int32_t kLevelTabColumns = 12;       // the tab: the last 12 columns
void drawLevelMark(PixelView view, int32_t row);

// The scale labels of the time screen: the current of every grid row along the left edge
// (moving with the zero line, the range and the logarithmic display) and the time of
// every second division along the bottom. Times are those of the points drawn in those
// columns (or the empty screen's c·Dt/30), or, with `sweepStart`, from the triggered
// sweep's start (0 at the left edge).
std::vector<ScaleLabel> timeScaleLabels(const ScreenPoints& points, double Dt, double Dy1, int32_t Ipos1,
                                        TraceScale scale, char16_t separator, bool fromSweepStart = false);

}  // namespace kv
