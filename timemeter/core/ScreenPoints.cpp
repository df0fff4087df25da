#include "timemeter/core/ScreenPoints.h"

#include <algorithm>
#include <cmath>

namespace kv {

// Only what a redraw from the trace memory shows is left: MesVI holds one row per
// column, the last point drawn there.
void ScreenPoints::keepLastPerColumn() {
  for (auto& c : columns_)
    if (c.size() > 1) c.erase(c.begin(), c.end() - 1);
}

int32_t ScreenPoints::add(double Dxt2, double Dt, float current, TraceSweep sweep) {
  // The same column decisions as drawTracePoint, in the same order.
  int32_t x = std::max(traceColumn(Dxt2, Dt), 0);
  const ScreenPoint point{Dxt2, current, nextSerial_++};
  if (sweep == TraceSweep::Cyclic && x >= kCyclicColumns) {
    x %= kCyclicColumns;
    // The cyclic redraw shows columns 0 … 299 only, from the trace memory, and overwrites
    // column x.
    for (int32_t c = kCyclicColumns; c < kTraceColumns; ++c) columns_[c].clear();
    keepLastPerColumn();
    columns_[x].assign(1, point);
  } else if (x >= kTraceColumns) {
    // The scroll redraws from the trace memory, shifted one column, and draws the new
    // point in the last column.
    keepLastPerColumn();
    std::move(columns_.begin() + 1, columns_.end(), columns_.begin());
    x = kTraceColumns - 1;
    columns_[x].assign(1, point);
  } else {
    // The first point of a run starts from the axis in column 0, which holds no point.
    if (x == 1) columns_[0].clear();
    // Nothing is erased while the screen fills: a point drawn in a column that already
    // holds one (a playback whose recording changes its time base goes back to earlier
    // columns) joins it, and both stay drawn.
    columns_[x].push_back(point);
  }
  dropLostMarkers();
  return x;
}

void ScreenPoints::clear() {
  for (auto& c : columns_) c.clear();
  markers_.fill(std::nullopt);
}

const ScreenPoint* ScreenPoints::at(int32_t column) const {
  if (column < 0 || column >= kTraceColumns || columns_[column].empty()) return nullptr;
  return &columns_[column].back();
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
  for (const auto& c : columns_) out.insert(out.end(), c.begin(), c.end());
  std::sort(out.begin(), out.end(), [](const ScreenPoint& a, const ScreenPoint& b) { return a.serial < b.serial; });
  return out;
}

size_t ScreenPoints::count() const {
  size_t n = 0;
  for (const auto& c : columns_) n += c.size();
  return n;
}

bool ScreenPoints::setMarker(Marker m, int32_t column) {
  const std::optional<int32_t> c = nearestColumn(column, kMarkerReach);
  if (!c) return false;
  markers_[static_cast<size_t>(m)] = at(*c)->serial;
  return true;
}

bool ScreenPoints::setMarkerAtTime(Marker m, double seconds) {
  const ScreenPoint* best = nullptr;
  for (const auto& column : columns_)
    for (const ScreenPoint& c : column)
      if (!best || std::fabs(c.time - seconds) < std::fabs(best->time - seconds) ||
          (std::fabs(c.time - seconds) == std::fabs(best->time - seconds) && c.time < best->time))
        best = &c;
  if (!best) return false;
  markers_[static_cast<size_t>(m)] = best->serial;
  return true;
}

void ScreenPoints::clearMarkers() { markers_.fill(std::nullopt); }

const ScreenPoint* ScreenPoints::pointOf(uint64_t serial, int32_t* column) const {
  for (int32_t c = 0; c < kTraceColumns; ++c)
    for (const ScreenPoint& p : columns_[c])
      if (p.serial == serial) {
        if (column) *column = c;
        return &p;
      }
  return nullptr;
}

std::optional<int32_t> ScreenPoints::markerColumn(Marker m) const {
  const auto& s = markers_[static_cast<size_t>(m)];
  int32_t c = 0;
  if (!s || !pointOf(*s, &c)) return std::nullopt;
  return c;
}

const ScreenPoint* ScreenPoints::markerPoint(Marker m) const {
  const auto& s = markers_[static_cast<size_t>(m)];
  return s ? pointOf(*s, nullptr) : nullptr;
}

void ScreenPoints::dropLostMarkers() {
  for (auto& s : markers_)
    if (s && !pointOf(*s, nullptr)) s.reset();
}

std::optional<MarkerDifference> markerDifference(const ScreenPoint* a, const ScreenPoint* b) {
  if (!a || !b) return std::nullopt;
  // Currents are widened before subtracting, so the difference is not rounded to float.
  MarkerDifference d{b->time - a->time, static_cast<double>(b->current) - static_cast<double>(a->current), std::nullopt};
  if (d.dT != 0) d.inverseDT = 1.0 / d.dT;
  return d;
}

}  // namespace kv
