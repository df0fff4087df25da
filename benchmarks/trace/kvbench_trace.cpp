// Portable cost of one point of the time-domain trace in its three phases — filling
// (one segment), scrolling (reload and a 359-segment redraw) and cyclic (reload and a
// 299-segment redraw plus the marker) — measured side by side in one run on the tests'
// pixel canvas, which copies the screen picture on every reload like the window does.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "tests/native/trace/TestCanvases.h"
#include "timemeter/core/Trace.h"

namespace {

using Clock = std::chrono::steady_clock;

// A sine of 3 divisions amplitude and 120 columns period: a smooth, realistic trace.
float currentOf(long n) { return static_cast<float>(3.0 * std::sin(n * (2 * 3.141592653589793 / 120))); }

// Runs `points` points starting at column `first` (restarting at `first` after `wrap`
// points) and returns nanoseconds per point.
double measure(kv::TraceSweep sweep, long first, long wrap, long points, unsigned& sink) {
  auto v = std::make_unique<kv::TVarDll>();
  v->Ipos1 = 150;
  v->Dy1 = 1.0;
  v->Dt = v->XDt = 30.0;  // one second per column
  for (int c = 0; c < kv::kTraceColumns; ++c) v->MesVI[c] = 150 - static_cast<int32_t>(std::lround(30.0 * currentOf(c)));
  auto canvas = std::make_unique<kv::test::PixelCanvas>();
  const kv::TraceSettings settings{kv::TraceScale::Linear, sweep};
  const auto start = Clock::now();
  for (long n = 0; n < points; ++n) {
    v->Dxt2 = static_cast<double>(first + n % wrap);
    v->r1 = currentOf(n);
    sink += static_cast<unsigned>(kv::drawTracePoint(*v, settings, *canvas).y);
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  sink += canvas->at(200, 150);
  return ns / static_cast<double>(points);
}

}  // namespace

int main() {
  unsigned sink = 0;
  // Warm up caches and the branch predictor once, then measure each phase.
  measure(kv::TraceSweep::Scrolling, 360, 1000000, 2000, sink);
  const double filling = measure(kv::TraceSweep::Scrolling, 1, 359, 359L * 4000, sink);
  const double scrolling = measure(kv::TraceSweep::Scrolling, 360, 1000000, 40000, sink);
  const double cyclic = measure(kv::TraceSweep::Cyclic, 300, 1000000, 40000, sink);
  std::printf("trace point, pixel canvas 371x328\n");
  std::printf("  filling    %10.1f ns/point\n", filling);
  std::printf("  scrolling  %10.1f ns/point\n", scrolling);
  std::printf("  cyclic     %10.1f ns/point\n", cyclic);
  std::printf("  scrolling/filling %.1f   cyclic/filling %.1f\n", scrolling / filling, cyclic / filling);
  std::printf("  (checksum %u)\n", sink);
  return 0;
}
