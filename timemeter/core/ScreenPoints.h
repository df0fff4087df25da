// The points on the time-domain meter's screen, column by column, with their exact time and
// current: the trace memory MesVI keeps only pixel rows, but the tooltip, the markers, the
// measurements and the data export need the values. ScreenPoints follows the trace's own
// column rules (Trace.h) point by point, so it always says which point is drawn in which
// column: the filling sweep, the one-column shift of the scrolling display and the
// overwrite of the cyclic display. Markers name a point, not a column: they move with it
// when the screen scrolls and are dropped when it leaves. Portable; window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "timemeter/core/Trace.h"

namespace kv {

struct ScreenPoint {
  double time = 0;     // simulated time, seconds (Dxt2)
  float current = 0;   // amperes, as sent (before the logarithmic display)
  uint64_t serial = 0; // arrival order; names the point for the markers
};

enum class Marker { A, B };
inline constexpr int32_t kMarkerReach = 3;  // columns a click may miss its point by

class ScreenPoints {
 public:
  // The point that drawTracePoint draws for time `Dxt2` on time base `Dt` with `sweep`;
  // `current` is the true value. Returns the column it went to.
  int32_t add(double Dxt2, double Dt, float current, TraceSweep sweep);
  // The screen was cleared (power-on, playback start, a new time base): no point is left,
  // nor any marker.
  void clear();

  // The point drawn last in `column` (the one the trace memory holds); null for an empty
  // column and outside 0 … 359. While the screen fills, a column may hold more than one
  // point drawn: every one of them stays until a redraw from the trace memory.
  const ScreenPoint* at(int32_t column) const;
  // The column of the point nearest to `column` within `reach` columns (the lower one on
  // a tie); nothing when there is none.
  std::optional<int32_t> nearestColumn(int32_t column, int32_t reach) const;
  // The points on the screen in the order they arrived (the cyclic display's columns are
  // not in time order once it has wrapped).
  std::vector<ScreenPoint> inOrder() const;
  size_t count() const;

  // Marker `m` on the point nearest to `column` (within kMarkerReach); false, leaving the
  // marker as it was, when no point is near.
  bool setMarker(Marker m, int32_t column);
  // Marker `m` on the point whose time is nearest to `seconds` (the earlier on a tie);
  // false when the screen has no point.
  bool setMarkerAtTime(Marker m, double seconds);
  void clearMarkers();
  std::optional<int32_t> markerColumn(Marker m) const;
  const ScreenPoint* markerPoint(Marker m) const;

 private:
  // The point of `serial` and its column, or null.
  const ScreenPoint* pointOf(uint64_t serial, int32_t* column) const;
  void dropLostMarkers();
  void keepLastPerColumn();

  std::array<std::vector<ScreenPoint>, kTraceColumns> columns_{};
  uint64_t nextSerial_ = 1;
  std::array<std::optional<uint64_t>, 2> markers_{};
};

// The differences B − A of the two marked points, when both are set.
struct MarkerDifference {
  double dT;   // seconds
  double dI;   // amperes
  std::optional<double> inverseDT;  // 1/ΔT in hertz; none when ΔT is 0
};
std::optional<MarkerDifference> markerDifference(const ScreenPoint* a, const ScreenPoint* b);

}  // namespace kv
