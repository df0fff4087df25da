// Tests of the time-domain screen: rows, columns, the logarithmic display, the filling,
// scrolling and cyclic phases and the time-base follow-up, on a recording canvas and on a
// pixel canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "tests/native/trace/TestCanvases.h"
#include "timemeter/core/Trace.h"

namespace kv {
namespace {

using test::kBlack;
using test::kGreen;
using test::kWhite;
using test::PixelCanvas;
using test::RecordingCanvas;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<TVarDll> makeRecord(int32_t Ipos1 = 150, double Dy1 = 5.0, double Dt = 30.0) {
  auto v = std::make_unique<TVarDll>();
  v->Ipos1 = Ipos1;
  v->Dy1 = Dy1;
  v->Dt = Dt;
  v->XDt = Dt;
  return v;
}

// With Dt = 30 s per division the simulated time in seconds is the column exactly.
TracePlacement drawAt(TVarDll& v, double column, float r1, TraceCanvas& c,
                      TraceSettings s = {}) {
  v.Dxt2 = column * v.Dt / 30.0;
  v.r1 = r1;
  return drawTracePoint(v, s, c);
}

// --- rounding, rows and columns -------------------------------------------------------

struct RoundCase { double v; std::optional<int32_t> want; };
class RoundTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundTest, RoundsHalfToEvenWithinInt32) {
  EXPECT_EQ(roundHalfEvenInt32(GetParam().v), GetParam().want) << GetParam().v;
}

INSTANTIATE_TEST_SUITE_P(Values, RoundTest, ::testing::Values(
    RoundCase{187.5, 188}, RoundCase{206.25, 206}, RoundCase{262.5, 262},
    RoundCase{-2.5, -2}, RoundCase{-3.5, -4}, RoundCase{0.5, 0}, RoundCase{-0.4, 0},
    RoundCase{2147483647.0, 2147483647}, RoundCase{2147483647.5, std::nullopt},  // 2^31 − 0.5 ties up to 2^31
    RoundCase{-2147483648.5, -2147483648}, RoundCase{-2147483649.0, std::nullopt},
    RoundCase{kInf, std::nullopt}, RoundCase{-kInf, std::nullopt}, RoundCase{kNaN, std::nullopt}));

struct RowCase { const char* name; float r1; double Dy1; int32_t Ipos1; int32_t want; };
class RowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowTest, GivesTheRowOrItsFallback) {
  const RowCase& c = GetParam();
  EXPECT_EQ(traceRow(c.r1, c.Dy1, c.Ipos1), c.want);
}

INSTANTIATE_TEST_SUITE_P(Rows, RowTest, ::testing::Values(
    RowCase{"ZeroOnZeroLine", 0.0f, 5.0, 150, 150},
    RowCase{"OneDivisionUp", 5.0f, 5.0, 150, 120},
    RowCase{"NegativeBelow", -2.5f, 5.0, 150, 165},
    RowCase{"TieToEvenUp", 1.0f, 60.0, 150, 150},    // 149.5
    RowCase{"TieToEvenDown", 3.0f, 60.0, 150, 148},  // 148.5
    RowCase{"UnclampedBelow", -5.0f, 5.0, 300, 330},
    RowCase{"PlusInfinity", kInfF, 5.0, 150, -300},
    RowCase{"MinusInfinity", -kInfF, 5.0, 150, 300},
    RowCase{"NaNHasSignZero", kNaNF, 5.0, 150, 0},
    RowCase{"TooLargeForInt32", 1e30f, 1e-30, 150, -300},
    RowCase{"ZeroOverZero", 0.0f, 0.0, 150, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColumnCase { const char* name; double Dxt2; double Dt; int32_t want; };
class ColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnTest, GivesTheColumnOr360) {
  EXPECT_EQ(traceColumn(GetParam().Dxt2, GetParam().Dt), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Columns, ColumnTest, ::testing::Values(
    ColumnCase{"FirstPoint", 1e-3 / 30, 1e-3, 1},
    ColumnCase{"TwelveDivisions", 12e-3, 1e-3, 360},
    ColumnCase{"TieToEvenDown", 2.5, 30.0, 2},
    ColumnCase{"TieToEvenUp", 1.5, 30.0, 2},
    ColumnCase{"ZeroTimePerDivision", 1.0, 0.0, 360},
    ColumnCase{"ZeroOverZero", 0.0, 0.0, 360},
    ColumnCase{"NaNTime", kNaN, 1.0, 360},
    ColumnCase{"TooLargeForInt32", 1e12, 1e-9, 360}),
    [](const auto& info) { return std::string(info.param.name); });

struct LogCase { float r1; double Dy1; float want; };
class LogDisplayTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogDisplayTest, OneDivisionPerDecadeBeyondTheFirst) {
  const LogCase& c = GetParam();
  EXPECT_FLOAT_EQ(logDisplayValue(c.r1, c.Dy1), c.want) << c.r1 << " A at " << c.Dy1 << " A/div";
}

INSTANTIATE_TEST_SUITE_P(Values, LogDisplayTest, ::testing::Values(
    LogCase{100.0f, 1.0, 3.0f},     // three divisions
    LogCase{0.5f, 1.0, 0.5f},       // linear within one division
    LogCase{1.0f, 1.0, 1.0f},
    LogCase{-100.0f, 1.0, -3.0f},   // sign kept
    LogCase{-0.25f, 1.0, -0.25f},
    LogCase{50.0f, 5.0, 10.0f},     // 10 divisions → 2 divisions of 5 A
    LogCase{500.0f, 5.0, 15.0f},
    LogCase{0.0f, 5.0, 0.0f}));

// --- one point on the recording canvas ------------------------------------------------

// Tests that the first point of a run starts at (0, 150) whatever the zero line is.
TEST(TracePoint, FirstPointStartsOnTheAxisRow) {
  auto v = makeRecord(/*Ipos1=*/200);
  v->MesVI[0] = 7;
  RecordingCanvas c;
  const TracePlacement p = drawAt(*v, 1, 0.0f, c);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 200);
  EXPECT_EQ(c.calls, (std::vector<RecordingCanvas::Call>{
                         test::penCall(kPenWhite), test::moveCall(0, 150), test::lineCall(1, 200)}));
  EXPECT_EQ(v->MesVI[0], 150);
  EXPECT_EQ(v->MesVI[1], 200);
}

// Tests that a filling point joins the previous one from the pen position.
TEST(TracePoint, FillingPointIsJoinedFromThePen) {
  auto v = makeRecord();
  RecordingCanvas c;
  drawAt(*v, 42, 5.0f, c);
  EXPECT_EQ(c.calls, (std::vector<RecordingCanvas::Call>{test::penCall(kPenWhite), test::lineCall(42, 120)}));
  EXPECT_EQ(v->MesVI[42], 120);
}

struct PlacementCase {
  const char* name;
  int32_t Ipos1;
  float r1;
  double column;  // Dxt2 · 30 / Dt
  double Dt;
  TraceSettings settings;
  int32_t wantX, wantY;
  bool wantReload;
  float wantR1;   // value left in the record
};
class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, PlacesAndStoresThePoint) {
  const PlacementCase& c = GetParam();
  auto v = makeRecord(c.Ipos1, 1.0, c.Dt);
  RecordingCanvas canvas;
  v->Dxt2 = c.column * c.Dt / 30.0;
  v->r1 = c.r1;
  const TracePlacement p = drawTracePoint(*v, c.settings, canvas);
  EXPECT_EQ(p.x, c.wantX);
  EXPECT_EQ(p.y, c.wantY);
  EXPECT_EQ(v->MesVI[p.x], c.wantY);
  EXPECT_EQ(canvas.count(RecordingCanvas::Op::Reload), c.wantReload ? 1 : 0);
  if (std::isnan(c.wantR1)) EXPECT_TRUE(std::isnan(v->r1));
  else EXPECT_FLOAT_EQ(v->r1, c.wantR1);
}

constexpr TraceSettings kLin{};
constexpr TraceSettings kLog{TraceScale::Logarithmic, TraceSweep::Scrolling};
constexpr TraceSettings kCyc{TraceScale::Linear, TraceSweep::Cyclic};

INSTANTIATE_TEST_SUITE_P(Points, PlacementTest, ::testing::Values(
    PlacementCase{"ZeroOnAxis", 150, 0.0f, 10, 30.0, kLin, 10, 150, false, 0.0f},
    PlacementCase{"ClampedAtBottom", 300, -1.0f, 10, 30.0, kLin, 10, 300, false, -1.0f},  // 330
    PlacementCase{"ClampedAtTop", 0, 2.0f, 10, 30.0, kLin, 10, 0, false, 2.0f},           // −60
    PlacementCase{"LogHundredAmps", 150, 100.0f, 10, 30.0, kLog, 10, 60, false, 3.0f},    // 3 div
    PlacementCase{"LogHalfAmp", 150, 0.5f, 10, 30.0, kLog, 10, 135, false, 0.5f},
    PlacementCase{"LogNegative", 150, -100.0f, 10, 30.0, kLog, 10, 240, false, -3.0f},
    PlacementCase{"PlusInfinityTopEdge", 150, kInfF, 10, 30.0, kLin, 10, 0, false, kInfF},
    PlacementCase{"MinusInfinityBottomEdge", 150, -kInfF, 10, 30.0, kLin, 10, 300, false, -kInfF},
    PlacementCase{"NaNCurrentRowZero", 150, kNaNF, 10, 30.0, kLin, 10, 0, false, kNaNF},
    PlacementCase{"NaNTimeScrolls", 150, 0.0f, kNaN, 30.0, kLin, 359, 150, true, 0.0f},
    PlacementCase{"ZeroTimeBaseScrolls", 150, 0.0f, 10, 0.0, kLin, 359, 150, true, 0.0f},
    PlacementCase{"NegativeTimeInColumnZero", 150, 0.0f, -5, 30.0, kLin, 0, 150, false, 0.0f},
    PlacementCase{"CyclicFirstSweepFills", 150, 0.0f, 299, 30.0, kCyc, 299, 150, false, 0.0f},
    PlacementCase{"CyclicRestartsAtZero", 150, 0.0f, 300, 30.0, kCyc, 0, 150, true, 0.0f},
    PlacementCase{"CyclicSecondSweep", 150, 0.0f, 659, 30.0, kCyc, 59, 150, true, 0.0f},
    PlacementCase{"CyclicNaNTimeColumn60", 150, 0.0f, kNaN, 30.0, kCyc, 60, 150, true, 0.0f}),  // 360 mod 300
    [](const auto& info) { return std::string(info.param.name); });

// Tests that the cyclic branch redraws every stored column but the write position and
// marks the new point with a single black pixel.
TEST(TracePoint, CyclicRedrawLeavesOutTheSegmentEndingAtTheWritePosition) {
  auto v = makeRecord(/*Ipos1=*/150, /*Dy1=*/1.0);
  for (int c = 0; c < kTraceColumns; ++c) v->MesVI[c] = 100 + c % 3;
  RecordingCanvas canvas;
  const TracePlacement p = drawAt(*v, 305, 0.0f, canvas, kCyc);
  ASSERT_EQ(p.x, 5);
  EXPECT_TRUE(p.cyclicPass);
  ASSERT_GE(canvas.calls.size(), 4u);
  EXPECT_EQ(canvas.calls.front(), test::reloadCall());
  EXPECT_EQ(canvas.count(RecordingCanvas::Op::Line), 299 + 1);
  for (size_t i = 0; i + 3 < canvas.calls.size(); ++i)
    if (canvas.calls[i].op == RecordingCanvas::Op::Line) EXPECT_NE(canvas.calls[i].x, 5) << i;
  // Column 6 is still joined from the old row of column 5: the stored row changes after.
  const std::vector<RecordingCanvas::Call> tail(canvas.calls.end() - 3, canvas.calls.end());
  EXPECT_EQ(tail, (std::vector<RecordingCanvas::Call>{
                      test::penCall(kPenBlack), test::moveCall(5, 150), test::lineCall(6, 150)}));
  EXPECT_EQ(v->MesVI[5], 150);
  EXPECT_EQ(v->MesVI[4], 101);
}

// --- pixels --------------------------------------------------------------------------

class TracePixels : public ::testing::Test {
 protected:
  std::unique_ptr<TVarDll> v = makeRecord(150, 1.0);
  std::unique_ptr<PixelCanvas> canvas = std::make_unique<PixelCanvas>();
};

// Tests that the raster canvas leaves out a line's end point like GDI does.
TEST_F(TracePixels, CanvasLeavesOutTheEndPoint) {
  canvas->setPen(kPenWhite);
  canvas->moveTo(10, 10); canvas->lineTo(20, 10);  // horizontal
  canvas->moveTo(10, 40); canvas->lineTo(10, 50);  // vertical
  canvas->moveTo(40, 40); canvas->lineTo(50, 50);  // diagonal
  canvas->moveTo(70, 70); canvas->lineTo(70, 70);  // empty
  EXPECT_EQ(canvas->at(10, 10), kWhite);
  EXPECT_EQ(canvas->at(19, 10), kWhite);
  EXPECT_EQ(canvas->at(20, 10), kBlack);
  EXPECT_EQ(canvas->at(10, 49), kWhite);
  EXPECT_EQ(canvas->at(10, 50), kBlack);
  EXPECT_EQ(canvas->at(45, 45), kWhite);
  EXPECT_EQ(canvas->at(50, 50), kBlack);
  EXPECT_EQ(canvas->at(70, 70), kBlack);
}

// Tests that the first segment runs from (0, 150) and that zero currents lie on the axis.
TEST_F(TracePixels, FirstPointAndZeroCurrentOnTheAxisRow) {
  v->Ipos1 = 75;  // zero line 2.5 divisions from the top: the start is still row 150
  drawAt(*v, 1, 0.0f, *canvas);
  EXPECT_EQ(canvas->at(0, 150), kWhite);
  EXPECT_EQ(canvas->at(1, 75), kBlack);  // end point of the first segment
  v->Ipos1 = 150;
  for (int x = 2; x <= 20; ++x) drawAt(*v, x, 0.0f, *canvas);
  for (int x = 2; x < 20; ++x) EXPECT_EQ(canvas->at(x, 150), kWhite) << x;
  EXPECT_EQ(canvas->at(20, 150), kGreen);  // the newest point is the pen's end point
  EXPECT_EQ(canvas->at(10, 149), kBlack);
}

// Tests that rows beyond the screen are drawn on its edges.
TEST_F(TracePixels, ClampsAtRowsZeroAndThreeHundred) {
  v->Ipos1 = 300;
  drawAt(*v, 1, -2.0f, *canvas);  // row 360
  for (int x = 2; x <= 10; ++x) drawAt(*v, x, -2.0f, *canvas);
  EXPECT_EQ(canvas->at(5, 300), kWhite);
  EXPECT_EQ(canvas->at(5, 299), kBlack);
  v->Ipos1 = 0;
  for (int x = 11; x <= 20; ++x) drawAt(*v, x, 3.0f, *canvas);  // row −90
  EXPECT_EQ(canvas->at(15, 0), kWhite);
  EXPECT_EQ(canvas->at(15, 1), kBlack);
}

// Tests the logarithmic display: 100 A at 1 A/div three divisions up, 0.5 A half a division.
TEST_F(TracePixels, LogDisplayRows) {
  for (int x = 1; x <= 10; ++x) drawAt(*v, x, 100.0f, *canvas, kLog);
  for (int x = 11; x <= 20; ++x) drawAt(*v, x, 0.5f, *canvas, kLog);
  EXPECT_EQ(canvas->at(5, 60), kWhite);
  EXPECT_EQ(canvas->at(15, 135), kWhite);
  EXPECT_EQ(v->MesVI[10], 60);
  EXPECT_EQ(v->MesVI[20], 135);
}

// Tests the cyclic display at column 305: the old trace is redrawn, the segment ending in
// column 5 is missing and the new point is one black pixel at column 5.
TEST_F(TracePixels, CyclicWritePositionAtColumn305) {
  for (int c = 0; c < kTraceColumns; ++c) v->MesVI[c] = 100;
  v->MesVI[4] = 70;   // the segment from (4, 70) to (5, 200) is the one left out
  v->MesVI[5] = 200;
  drawAt(*v, 305, -1.6666666f, *canvas, kCyc);  // row 200
  EXPECT_EQ(canvas->reloads(), 1);
  EXPECT_EQ(canvas->at(5, 200), kBlack);  // was the white start of the segment to column 6
  EXPECT_EQ(canvas->at(6, 200), kBlack);  // the marker is one pixel wide
  EXPECT_EQ(canvas->at(4, 70), kBlack);   // only the missing segment would start here
  EXPECT_EQ(canvas->at(3, 100), kWhite);
  EXPECT_EQ(canvas->at(7, 100), kWhite);
  EXPECT_EQ(canvas->at(200, 100), kWhite);
  EXPECT_EQ(canvas->at(299, 100), kBlack);  // end point of the last redrawn segment
  EXPECT_EQ(v->MesVI[5], 200);
}

// Tests that the scrolling display at column 360 redraws the trace one column to the left
// and joins the new point at column 359.
TEST_F(TracePixels, ScrollingShiftsByOneColumnAt360) {
  for (int c = 0; c < kTraceColumns; ++c) v->MesVI[c] = c < 180 ? 100 : 200;
  drawAt(*v, 360, -0.6666667f, *canvas);  // row 170
  EXPECT_EQ(canvas->reloads(), 1);
  EXPECT_EQ(v->MesVI[178], 100);
  EXPECT_EQ(v->MesVI[179], 200);
  EXPECT_EQ(v->MesVI[359], 170);
  EXPECT_EQ(canvas->at(0, 100), kWhite);
  EXPECT_EQ(canvas->at(178, 100), kWhite);  // the step now starts one column earlier
  EXPECT_EQ(canvas->at(179, 100), kGreen);  // the vertical axis shows through
  EXPECT_EQ(canvas->at(179, 200), kWhite);
  EXPECT_EQ(canvas->at(357, 200), kWhite);
  EXPECT_EQ(canvas->at(358, 200), kWhite);  // start of the segment to the new point
  EXPECT_EQ(canvas->at(359, 170), kBlack);  // its end point
}

// Tests a whole run: after N points the scrolling trace holds points N − 359 … N and the
// cyclic trace has overwritten the first sweep up to column N mod 300.
TEST(TraceRun, MemoryFollowsEveryPhase) {
  auto rowOf = [](int n) { return 150 - 3 * ((n * 7) % 61 - 30); };
  for (TraceSweep sweep : {TraceSweep::Scrolling, TraceSweep::Cyclic}) {
    auto v = makeRecord(150, 1.0);
    auto canvas = std::make_unique<PixelCanvas>();
    const int N = 450;
    for (int n = 1; n <= N; ++n)
      drawAt(*v, n, static_cast<float>((n * 7) % 61 - 30) / 10.0f, *canvas, {TraceScale::Linear, sweep});
    for (int c = 1; c < kTraceColumns; ++c) {
      int n;
      if (sweep == TraceSweep::Scrolling) n = N - 359 + c;
      else if (c < kCyclicColumns) n = c <= N % 300 ? c + 300 : c;
      else continue;  // never written in cyclic mode
      ASSERT_EQ(v->MesVI[c], rowOf(n)) << "column " << c << (sweep == TraceSweep::Cyclic ? " cyclic" : "");
    }
    EXPECT_EQ(canvas->reloads(), sweep == TraceSweep::Scrolling ? N - 359 : N - 299);
  }
}

// --- time-base follow-up ----------------------------------------------------------------

struct FollowCase {
  const char* name;
  bool BoolT;
  double Dt, XDt;
  std::optional<double> parameter1;
  bool wantReset;
  double wantDt;
  TimeBaseLed wantLed;
};
class FollowTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowTest, ResetsOnlyWhenTheTimeBaseChanges) {
  const FollowCase& c = GetParam();
  auto v = makeRecord();
  v->BoolT = c.BoolT;
  v->Dt = c.Dt;
  v->XDt = c.XDt;
  for (int i = 0; i < kTraceColumns; ++i) v->MesVI[i] = i % 301;
  PixelCanvas canvas;
  canvas.setPen(kPenWhite);
  canvas.moveTo(0, 10);
  canvas.lineTo(100, 10);
  EXPECT_EQ(followTimeBase(*v, c.parameter1, canvas), c.wantLed);
  EXPECT_EQ(v->Dt, c.wantDt);
  EXPECT_EQ(canvas.isEmpty(), c.wantReset);
  EXPECT_EQ(v->MesVI[7], c.wantReset ? 150 : 7);
  EXPECT_EQ(v->MesVI[359], c.wantReset ? 150 : 58);
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowTest, ::testing::Values(
    FollowCase{"KnobUnchanged", false, 1e-3, 1e-3, 5.0, false, 1e-3, TimeBaseLed::Lit},
    FollowCase{"KnobTurned", false, 1e-3, 2e-3, 5.0, true, 2e-3, TimeBaseLed::Lit},
    FollowCase{"ExternalUnchanged", true, 1e-3, 1e-3, 1e-3, false, 1e-3, TimeBaseLed::Dark},
    FollowCase{"ExternalChanged", true, 1e-3, 1e-3, 5e-6, true, 5e-6, TimeBaseLed::Dark},
    FollowCase{"ExternalMissingKeepsXDt", true, 1e-3, 1e-3, std::nullopt, false, 1e-3, TimeBaseLed::Dark}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests a time-base change in the middle of a run: the screen is cleared, the memory reset
// and the run goes on from the jumped column.
TEST_F(TracePixels, TimeBaseChangeMidRun) {
  v->BoolT = true;
  v->Dt = v->XDt = 1e-3;
  for (int n = 1; n <= 100; ++n) {
    followTimeBase(*v, 1e-3, *canvas);
    v->Dxt2 = n * 1e-3 / 30;
    v->r1 = 0.5f;
    drawTracePoint(*v, {}, *canvas);
  }
  EXPECT_EQ(canvas->at(50, 135), kWhite);
  followTimeBase(*v, 0.5e-3, *canvas);  // twice as fast: the next point lands on column 202
  EXPECT_EQ(canvas->reloads(), 1);
  EXPECT_EQ(canvas->at(50, 135), kBlack);
  for (int c = 0; c < kTraceColumns; ++c) ASSERT_EQ(v->MesVI[c], 150) << c;
  v->Dxt2 = 101 * 1e-3 / 30;
  const TracePlacement p = drawTracePoint(*v, {}, *canvas);
  EXPECT_EQ(p.x, 202);
  EXPECT_EQ(v->MesVI[202], 135);
  EXPECT_EQ(v->MesVI[100], 150);
}

}  // namespace
}  // namespace kv
