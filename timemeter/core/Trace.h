// Drawing logic of the time-domain meter's screen: one measured point (the 0x400 handler
// after its recording or playback step) and the time-base follow-up (the 0x401 handler).
// Both work on the window's context record and a TraceCanvas, allocate nothing and run on
// the window's thread while the engine or playback thread waits. Portable.
//
// The screen is 360 × 301 pixels (columns 0–359, rows 0–300), 30 pixels per division;
// MesVI keeps the row of the trace in every column so that the trace can be redrawn after
// each reload of the screen picture.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "screen/core/ScreenMaths.h"
#include "timemeter/TVarDll.h"
#include "timemeter/core/TraceCanvas.h"

namespace kv {

inline constexpr int32_t kTraceColumns = kScreenColumns;
inline constexpr int32_t kTraceBottomRow = kScreenBottomRow;
inline constexpr int32_t kTraceAxisRow = 150;
inline constexpr int32_t kCyclicColumns = 300;

enum class TraceScale { Linear, Logarithmic };  // the `log1` switch
enum class TraceSweep { Scrolling, Cyclic };    // the `TypeAffi` switch

struct TraceSettings {
  TraceScale scale = TraceScale::Linear;
  TraceSweep sweep = TraceSweep::Scrolling;
};

// Where a point went, for the caller's read-outs and for tests.
struct TracePlacement {
  int32_t x;       // screen column the point was drawn in (0..359)
  int32_t y;       // screen row after clamping (0..300)
  bool cyclicPass; // drawn by the cyclic branch (single black pixel)
};

// Column of a time: Dxt2·30/Dt rounded half to even, or 360 when that cannot be formed.
int32_t traceColumn(double Dxt2, double Dt);

// Draws the point (v.Dxt2, v.r1) on the time base v.Dt, updating v.MesVI and, with the
// logarithmic display, storing the displayed value back into v.r1 (the read-out must be
// taken before). A negative column — only a negative time or time per division, as a
// damaged recording can hold — is drawn in column 0 so that MesVI is never indexed
// outside its 360 entries.
TracePlacement drawTracePoint(TVarDll& v, const TraceSettings& settings, TraceCanvas& canvas);

enum class TimeBaseLed { Lit, Dark };

// Time-base follow-up before each computed point. With v.BoolT the time per division
// follows element 1 of the parameter vector, which the caller reads through its checked
// accessor and passes as `parameter1` (nullopt when the vector has no such element: XDt
// is then kept). When the time base in force differs from XDt the screen is cleared, Dt
// takes XDt and MesVI is reset to the axis row. Returns the state of the external
// time-base LED.
TimeBaseLed followTimeBase(TVarDll& v, std::optional<double> parameter1, TraceCanvas& canvas);

}  // namespace kv
