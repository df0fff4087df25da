// Fuzz target of the screen tools' portable logic. The first byte chooses the part:
// even — the bytes are a recording: the export either gives one row per whole record or
// names a record that exists (or the fragment after the last one); odd — the bytes are a
// sequence of points (time, time base, sweep, current, marker actions): after every point
// each column the point memory fills holds the row the trace logic stored for it, and a
// marker is either on a point on the screen or gone.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "timemeter/core/OscExport.h"
#include "timemeter/core/Recording.h"
#include "timemeter/core/ScreenPoints.h"
#include "timemeter/core/Trace.h"

namespace {

class NullCanvas : public kv::TraceCanvas {
 public:
  void reloadScreen() override {}
  void setPen(uint32_t) override {}
  void moveTo(int32_t, int32_t) override {}
  void lineTo(int32_t, int32_t) override {}
};

void check(bool ok) {
  if (!ok) std::abort();
}

void fuzzExport(const uint8_t* data, size_t size) {
  const auto r = kv::oscToCsv({data, size});
  const size_t whole = size / kv::kOscRecordBytes;
  if (const auto* c = std::get_if<kv::OscCsv>(&r)) {
    check(c->records == whole && c->fragmentBytes == size % kv::kOscRecordBytes);
    check(static_cast<size_t>(std::count(c->csv.begin(), c->csv.end(), '\n')) == whole + 1);
  } else {
    const auto& d = std::get<kv::OscDamage>(r);
    check(d.record >= 1 && d.record <= whole && !d.reason.empty());
  }
}

template <class T>
bool take(const uint8_t*& p, const uint8_t* end, T& out) {
  if (static_cast<size_t>(end - p) < sizeof(T)) return false;
  std::memcpy(&out, p, sizeof(T));
  p += sizeof(T);
  return true;
}

void fuzzPoints(const uint8_t* p, const uint8_t* end) {
  kv::TVarDll v{};
  v.Dy1 = 1.0;
  v.Ipos1 = 150;
  NullCanvas canvas;
  kv::ScreenPoints s;
  double Dt = 1.0;
  for (double t = 0;;) {
    uint8_t op;
    if (!take(p, end, op)) return;
    if (op == 0xFF) {  // a new time base (possibly zero, negative or not finite)
      if (!take(p, end, Dt)) return;
      s.clear();
      continue;
    }
    if (op == 0xFE) {  // marker clicks
      uint16_t column;
      if (!take(p, end, column)) return;
      s.setMarker(column & 1 ? kv::Marker::B : kv::Marker::A, static_cast<int32_t>(column % 400) - 20);
      continue;
    }
    int16_t step;
    float current;
    if (!take(p, end, step) || !take(p, end, current)) return;
    // Mostly one column on, sometimes a jump or a step back (a recording of several runs).
    t = (op & 0x80) ? step * Dt / 30.0 : t + Dt / 30.0;
    const kv::TraceSweep sweep = (op & 1) ? kv::TraceSweep::Cyclic : kv::TraceSweep::Scrolling;
    v.Dt = Dt;
    v.Dxt2 = t;
    v.r1 = current;
    const kv::TracePlacement placed = kv::drawTracePoint(v, kv::TraceSettings{kv::TraceScale::Linear, sweep}, canvas);
    check(s.add(t, Dt, current, sweep) == placed.x);
    for (int32_t c = 0; c < kv::kTraceColumns; ++c)
      if (const kv::ScreenPoint* sp = s.at(c))
        check(v.MesVI[c] == std::clamp(kv::traceRow(sp->current, 1.0, 150), 0, kv::kTraceBottomRow));
    for (kv::Marker m : {kv::Marker::A, kv::Marker::B})
      if (const auto c = s.markerColumn(m)) check(s.at(*c) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) fuzzExport(data + 1, size - 1);
  else fuzzPoints(data + 1, data + size);
  return 0;
}
