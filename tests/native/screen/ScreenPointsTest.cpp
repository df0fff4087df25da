#include "timemeter/core/ScreenPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/native/trace/TestCanvases.h"

namespace kv {
namespace {

// Points one column apart on a time base of 1 s per division: point n lies at n/30 s,
// column n, as the engine sends them.
constexpr double kDt = 1.0;
double timeOfColumn(int n) { return n / 30.0; }

void run(ScreenPoints& s, int from, int to, TraceSweep sweep = TraceSweep::Scrolling) {
  for (int n = from; n <= to; ++n) s.add(timeOfColumn(n), kDt, static_cast<float>(n), sweep);
}

TEST(ScreenPoints, FillingSweepKeepsOnePointPerColumn) {
  ScreenPoints s;
  run(s, 1, 359);
  EXPECT_EQ(s.count(), 359u);
  EXPECT_EQ(s.at(0), nullptr);  // the first segment starts from the axis: no point
  ASSERT_NE(s.at(1), nullptr);
  EXPECT_DOUBLE_EQ(s.at(1)->time, timeOfColumn(1));
  ASSERT_NE(s.at(359), nullptr);
  EXPECT_EQ(s.at(359)->current, 359.0f);
}

// Tests a second time base while the screen fills (a playback of a recording made over
// two): points drawn back over earlier columns join the points there, all of them stay,
// the column answers its last one, a marker keeps its own; the scroll, which redraws from
// the trace memory, leaves one point per column.
TEST(ScreenPoints, PointsDrawnTwiceInAColumnAllStayUntilARedraw) {
  ScreenPoints s;
  run(s, 1, 30);                                // 1 s per division: columns 1 … 30
  ASSERT_TRUE(s.setMarker(Marker::A, 20));      // the first point of column 20
  for (int n = 31; n <= 60; ++n) s.add(timeOfColumn(n), 2 * kDt, 100.0f + n, TraceSweep::Scrolling);
  EXPECT_EQ(s.count(), 60u);                    // columns 16 … 30 hold two or three each
  ASSERT_NE(s.at(20), nullptr);
  EXPECT_EQ(s.at(20)->current, 141.0f);         // 41/2 = 20.5 → 20, the last drawn there
  ASSERT_NE(s.markerPoint(Marker::A), nullptr);
  EXPECT_EQ(s.markerPoint(Marker::A)->current, 20.0f);
  EXPECT_EQ(s.inOrder().front().current, 1.0f);
  EXPECT_EQ(s.inOrder().back().current, 160.0f);
  s.add(timeOfColumn(800), 2 * kDt, 1.0f, TraceSweep::Scrolling);  // column 400: a scroll
  EXPECT_EQ(s.count(), 31u);                    // columns 0 … 29 after the shift, and 359
  EXPECT_EQ(s.markerPoint(Marker::A), nullptr);  // not in the trace memory any more
}

// Tests the column → point lookup at the screen's edges.
TEST(ScreenPoints, LookupAtTheEdges) {
  ScreenPoints s;
  EXPECT_EQ(s.at(5), nullptr);  // nothing drawn yet
  run(s, 1, 359);
  EXPECT_EQ(s.at(-1), nullptr);
  EXPECT_EQ(s.at(360), nullptr);  // the grey margin
  EXPECT_EQ(s.at(369), nullptr);
  EXPECT_EQ(s.nearestColumn(362, kMarkerReach), 359);  // a click in the margin reaches 359
  EXPECT_EQ(s.nearestColumn(363, kMarkerReach), std::nullopt);
  EXPECT_EQ(s.nearestColumn(0, kMarkerReach), 1);
  EXPECT_EQ(s.nearestColumn(-3, kMarkerReach), std::nullopt);
}

TEST(ScreenPoints, ScrollingShiftsThePointsLeft) {
  ScreenPoints s;
  run(s, 1, 361);  // two points past the full screen
  EXPECT_EQ(s.count(), 360u);  // the shift brought a point into column 0: that of column 2
  ASSERT_NE(s.at(0), nullptr);
  EXPECT_EQ(s.at(0)->current, 2.0f);
  EXPECT_EQ(s.at(359)->current, 361.0f);
  EXPECT_EQ(s.at(358)->current, 360.0f);
}

// Tests that a marker moves with its point and is dropped when its point leaves.
TEST(ScreenPoints, MarkersFollowTheirPointsAndDropWhenTheyLeave) {
  ScreenPoints s;
  run(s, 1, 359);
  ASSERT_TRUE(s.setMarker(Marker::A, 100));
  ASSERT_TRUE(s.setMarker(Marker::B, 361));  // the margin snaps to column 359
  EXPECT_EQ(s.markerColumn(Marker::B), 359);
  run(s, 360, 360);  // one scroll
  EXPECT_EQ(s.markerColumn(Marker::A), 99);
  EXPECT_EQ(s.markerPoint(Marker::A)->current, 100.0f);
  EXPECT_EQ(s.markerColumn(Marker::B), 358);
  run(s, 361, 459);  // 99 more: point 100 reaches column 0
  EXPECT_EQ(s.markerColumn(Marker::A), 0);
  run(s, 460, 460);
  EXPECT_EQ(s.markerColumn(Marker::A), std::nullopt);
  EXPECT_EQ(s.markerPoint(Marker::A), nullptr);
  EXPECT_EQ(s.markerPoint(Marker::B)->current, 359.0f);
}

TEST(ScreenPoints, ClickFarFromAnyPointLeavesTheMarker) {
  ScreenPoints s;
  run(s, 1, 10);
  ASSERT_TRUE(s.setMarker(Marker::A, 5));
  EXPECT_FALSE(s.setMarker(Marker::A, 200));
  EXPECT_EQ(s.markerColumn(Marker::A), 5);
  s.clearMarkers();
  EXPECT_EQ(s.markerColumn(Marker::A), std::nullopt);
}

TEST(ScreenPoints, CyclicDisplayOverwritesColumnsAndDropsTheirMarkers) {
  ScreenPoints s;
  run(s, 1, 299, TraceSweep::Cyclic);
  ASSERT_TRUE(s.setMarker(Marker::A, 5));
  ASSERT_TRUE(s.setMarker(Marker::B, 200));
  run(s, 300, 304, TraceSweep::Cyclic);  // columns 0 … 4 of the second sweep
  EXPECT_EQ(s.at(4)->current, 304.0f);
  EXPECT_EQ(s.markerColumn(Marker::A), 5);  // not yet overwritten: stays in place
  run(s, 305, 305, TraceSweep::Cyclic);     // 305 mod 300 = 5
  EXPECT_EQ(s.markerColumn(Marker::A), std::nullopt);
  EXPECT_EQ(s.markerColumn(Marker::B), 200);
  // In arrival order the old sweep's columns 6 … 299 come before the new 0 … 5.
  const std::vector<ScreenPoint> order = s.inOrder();
  ASSERT_EQ(order.size(), 300u);
  EXPECT_EQ(order.front().current, 6.0f);
  EXPECT_EQ(order.back().current, 305.0f);
}

TEST(ScreenPoints, CyclicRedrawLeavesNothingBeyondColumn299) {
  ScreenPoints s;
  run(s, 1, 320);  // scrolling filled the whole screen
  run(s, 321, 321, TraceSweep::Cyclic);  // switched to cyclic: only 0 … 299 are redrawn
  EXPECT_EQ(s.at(300), nullptr);
  EXPECT_EQ(s.at(359), nullptr);
  EXPECT_NE(s.at(21), nullptr);
}

TEST(ScreenPoints, ClearEmptiesTheScreenAndTheMarkers) {
  ScreenPoints s;
  run(s, 1, 50);
  s.setMarker(Marker::A, 10);
  s.clear();
  EXPECT_EQ(s.count(), 0u);
  EXPECT_EQ(s.markerColumn(Marker::A), std::nullopt);
  run(s, 1, 3);
  EXPECT_EQ(s.markerColumn(Marker::A), std::nullopt);  // a new point 10 is not the old one
}

// Tests the column of points the trace logic maps specially: a time per division of zero
// sends every point through the scrolling branch, a negative time to column 0.
TEST(ScreenPoints, ColumnsOfUnusableTimes) {
  ScreenPoints s;
  EXPECT_EQ(s.add(1.0, 0.0, 1.0f, TraceSweep::Scrolling), 359);
  EXPECT_EQ(s.add(-1.0, 1.0, 1.0f, TraceSweep::Scrolling), 0);
}

TEST(ScreenPoints, MarkerDifferences) {
  const ScreenPoint a{0.001, 0.001f, 1}, b{0.003, 0.002f, 2};
  const auto d = markerDifference(&a, &b);
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(d->dT, 0.002);
  EXPECT_NEAR(d->dI, 0.001, 1e-9);
  ASSERT_TRUE(d->inverseDT);
  EXPECT_NEAR(*d->inverseDT, 500.0, 1e-9);
  const ScreenPoint same{0.001, 0.5f, 3};
  EXPECT_FALSE(markerDifference(&a, &same)->inverseDT);  // ΔT = 0 has no inverse
  EXPECT_FALSE(markerDifference(&a, nullptr));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Tests that the kept points are those the trace logic draws: side by side with
// drawTracePoint through filling, scrolling, a switch to the cyclic display and its wraps,
// every column with a point holds the row the trace memory has for it.
TEST(ScreenPoints, AgreesWithTheTraceLogicColumnByColumn) {
  TVarDll v{};
  v.Dy1 = 1.0;
  v.Ipos1 = 150;
  v.Dt = kDt;
  test::RecordingCanvas canvas;
  ScreenPoints s;
  for (int n = 1; n <= 1000; ++n) {
    const TraceSweep sweep = n < 500 ? TraceSweep::Scrolling : TraceSweep::Cyclic;
    const float current = static_cast<float>(4.0 * std::sin(n * 0.05));
    v.Dxt2 = timeOfColumn(n);
    v.r1 = current;
    const TracePlacement placed = drawTracePoint(v, TraceSettings{TraceScale::Linear, sweep}, canvas);
    ASSERT_EQ(s.add(v.Dxt2, v.Dt, current, sweep), placed.x) << n;
    for (int c = 0; c < kTraceColumns; ++c)
      if (const ScreenPoint* p = s.at(c))
        ASSERT_EQ(v.MesVI[c], std::clamp(traceRow(p->current, 1.0, 150), 0, kTraceBottomRow)) << n << " " << c;
  }
  EXPECT_EQ(s.count(), 300u);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST(ScreenPoints, MarkerAtATimeTakesTheNearestPoint) {
  ScreenPoints s;
  EXPECT_FALSE(s.setMarkerAtTime(Marker::A, 0.5));  // no point yet
  for (int n = 1; n <= 30; ++n) s.add(n / 30.0, 1.0, static_cast<float>(n), TraceSweep::Scrolling);
  ASSERT_TRUE(s.setMarkerAtTime(Marker::A, 0.34));  // 10.2 columns: point 10
  EXPECT_EQ(s.markerColumn(Marker::A), 10);
  ASSERT_TRUE(s.setMarkerAtTime(Marker::B, 99.0));  // beyond the screen: the last point
  EXPECT_EQ(s.markerColumn(Marker::B), 30);
  ASSERT_TRUE(s.setMarkerAtTime(Marker::B, -1.0));
  EXPECT_EQ(s.markerColumn(Marker::B), 1);
}

}  // namespace
}  // namespace kv
