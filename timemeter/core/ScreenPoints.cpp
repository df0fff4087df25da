/*
 * Mirrors the trace as one optional point per column, with each marker stored as the serial number
 * of its point. Points enter through add, which finishes by dropping markers whose point has gone,
 * so a marker that is set can be resolved to a column. Lookups by column, time or serial scan the
 * array.
 */
#include "timemeter/core/ScreenPoints.h"

#include <algorithm>
#include <cmath>

namespace kv {

int32_t ScreenPoints::add(double Dxt2, double Dt, float current, TraceSweep sweep) {
  // The same column decisions as drawTracePoint, in the same order.
  int32_t x = std::max(traceColumn(Dxt2, Dt), 0);
  if (sweep == TraceSweep::Cyclic && x >= kCyclicColumns) {
    // Column 305 wraps to 5 and replaces the point of the previous sweep there.
    x %= kCyclicColumns;
    // The cyclic redraw shows columns 0 … 299 only.
    for (int32_t c = kCyclicColumns; c < kTraceColumns; ++c) columns_[c].reset();
  } else {
    if (x >= kTraceColumns) {
      // The shift is one column however far x lies beyond the edge, and the point in column 0 is
      // lost. The last column is refilled below.
      std::move(columns_.begin() + 1, columns_.end(), columns_.begin());
      x = kTraceColumns - 1;
    }
    // The first point of a run starts from the axis in column 0, which holds no point.
    if (x == 1) columns_[0].reset();
  }
  columns_[x] = ScreenPoint{Dxt2, current, nextSerial_++};
  // Has to follow the store: both the shift and the overwrite can remove a marked point.
  dropLostMarkers();
  return x;
}

// nextSerial_ keeps counting, so serials from before the clear are not reused.
void ScreenPoints::clear() {
  columns_.fill(std::nullopt);
  markers_.fill(std::nullopt);
}

const ScreenPoint* ScreenPoints::at(int32_t column) const {
  if (column < 0 || column >= kTraceColumns || !columns_[column]) return nullptr;
  return &*columns_[column];
}

std::optional<int32_t> ScreenPoints::nearestColumn(int32_t column, int32_t reach) const {
  // Searches outwards, lower side first: from column 10 with reach 3 it tries 10, 9, 11, 8, 12, 7,
  // 13. Columns off the screen are harmless because at() returns null for them.
  for (int32_t d = 0; d <= reach; ++d) {
    if (at(column - d)) return column - d;
    if (at(column + d)) return column + d;
  }
  return std::nullopt;
}

std::vector<ScreenPoint> ScreenPoints::inOrder() const {
  std::vector<ScreenPoint> out;
  for (const auto& c : columns_)
    if (c) out.push_back(*c);
  // Serials are unique, so the order is fully determined even when two points share a time.
  std::sort(out.begin(), out.end(), [](const ScreenPoint& a, const ScreenPoint& b) { return a.serial < b.serial; });
  return out;
}

size_t ScreenPoints::count() const {
  return static_cast<size_t>(std::count_if(columns_.begin(), columns_.end(), [](const auto& c) { return c.has_value(); }));
}

bool ScreenPoints::setMarker(Marker m, int32_t column) {
  const std::optional<int32_t> c = nearestColumn(column, kMarkerReach);
  if (!c) return false;
  markers_[static_cast<size_t>(m)] = columns_[*c]->serial;
  return true;
}

bool ScreenPoints::setMarkerAtTime(Marker m, double seconds) {
  const ScreenPoint* best = nullptr;
  // A tie in distance is settled by time because column order may not be time order: for 2 s,
  // points at 1 s and 3 s give the one at 1 s.
  for (const auto& c : columns_)
    if (c && (!best || std::fabs(c->time - seconds) < std::fabs(best->time - seconds) ||
              (std::fabs(c->time - seconds) == std::fabs(best->time - seconds) && c->time < best->time)))
      best = &*c;
  if (!best) return false;
  markers_[static_cast<size_t>(m)] = best->serial;
  return true;
}

void ScreenPoints::clearMarkers() { markers_.fill(std::nullopt); }

std::optional<int32_t> ScreenPoints::columnOf(uint64_t serial) const {
  for (int32_t c = 0; c < kTraceColumns; ++c)
    if (columns_[c] && columns_[c]->serial == serial) return c;
  return std::nullopt;
}

// The column is looked up afresh on each call since scrolling moves the point.
std::optional<int32_t> ScreenPoints::markerColumn(Marker m) const {
  const auto& s = markers_[static_cast<size_t>(m)];
  return s ? columnOf(*s) : std::nullopt;
}

const ScreenPoint* ScreenPoints::markerPoint(Marker m) const {
  const std::optional<int32_t> c = markerColumn(m);
  return c ? at(*c) : nullptr;
}

void ScreenPoints::dropLostMarkers() {
  for (auto& s : markers_)
    if (s && !columnOf(*s)) s.reset();
}

std::optional<MarkerDifference> markerDifference(const ScreenPoint* a, const ScreenPoint* b) {
  if (!a || !b) return std::nullopt;
  // Currents are widened before subtracting, so the difference is not rounded to float.
  MarkerDifference d{b->time - a->time, static_cast<double>(b->current) - static_cast<double>(a->current), std::nullopt};
  if (d.dT != 0) d.inverseDT = 1.0 / d.dT;
  return d;
}

}  // namespace kv
