// The time-domain meter's held reference trace, drawn with the shared overlay (see
// screen/core/Overlay.h). Portable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "screen/core/Overlay.h"
#include "timemeter/core/ScreenPoints.h"
#include "timemeter/core/Trace.h"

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

}  // namespace kv
