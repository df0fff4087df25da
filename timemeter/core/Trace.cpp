#include "timemeter/core/Trace.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kv {

int32_t traceColumn(double Dxt2, double Dt) {
  if (auto x = roundHalfEvenInt32(Dxt2 * 30.0 / Dt)) return *x;
  return kTraceColumns;  // sends the point through the scrolling branch
}

TracePlacement drawTracePoint(TVarDll& v, const TraceSettings& settings, TraceCanvas& canvas) {
  if (settings.scale == TraceScale::Logarithmic && v.r1 != 0.0f)
    v.r1 = logDisplayValue(v.r1, v.Dy1);
  int32_t y = traceRow(v.r1, v.Dy1, v.Ipos1);
  int32_t x = std::max(traceColumn(v.Dxt2, v.Dt), 0);
  int32_t* const mes = v.MesVI;

  if (settings.sweep == TraceSweep::Cyclic && x >= kCyclicColumns) {
    // The first sweep is complete: redraw the stored trace and overwrite column x, leaving
    // out the segment that ends there so that the write position shows as a gap.
    canvas.reloadScreen();
    x %= kCyclicColumns;
    canvas.setPen(kPenWhite);
    for (int32_t c = 0; c < kCyclicColumns; ++c) {
      if (c == x) continue;
      if (c == 0) {
        canvas.moveTo(0, mes[0]);
        canvas.lineTo(1, mes[0]);
      } else {
        canvas.moveTo(c - 1, mes[c - 1]);
        canvas.lineTo(c, mes[c]);
      }
    }
    y = std::clamp(y, 0, kTraceBottomRow);
    mes[x] = y;
    canvas.setPen(kPenBlack);
    canvas.moveTo(x, y);
    canvas.lineTo(x + 1, y);
    return {x, y, true};
  }

  if (x >= kTraceColumns) {
    // Screen full: shift the whole trace one column to the left; the pen ends at 358.
    canvas.reloadScreen();
    canvas.setPen(kPenWhite);
    x = kTraceColumns - 1;
    for (int32_t c = 0; c < kTraceColumns - 1; ++c) {
      mes[c] = mes[c + 1];
      if (c == 0) canvas.moveTo(0, mes[0]);
      else canvas.lineTo(c, mes[c]);
    }
  }
  y = std::clamp(y, 0, kTraceBottomRow);
  mes[x] = y;
  canvas.setPen(kPenWhite);
  if (x == 1) {
    // First point of a run: the trace starts on the axis row whatever the zero line is.
    mes[0] = kTraceAxisRow;
    canvas.moveTo(0, kTraceAxisRow);
    canvas.lineTo(1, y);
  } else {
    canvas.lineTo(x, y);
  }
  return {x, y, false};
}

TimeBaseLed followTimeBase(TVarDll& v, std::optional<double> parameter1, TraceCanvas& canvas) {
  TimeBaseLed led = TimeBaseLed::Lit;
  if (v.BoolT) {
    if (parameter1) v.XDt = *parameter1;
    led = TimeBaseLed::Dark;
  }
  if (v.Dt != v.XDt) {  // exact on purpose: any change of the time base restarts the screen
    canvas.reloadScreen();
    v.Dt = v.XDt;
    std::fill(v.MesVI, v.MesVI + kTraceColumns, kTraceAxisRow);
  }
  return led;
}

}  // namespace kv
