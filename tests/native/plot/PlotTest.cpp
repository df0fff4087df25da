// Tests of the response plot: phase, rows and segments of a point, the point records,
// the number texts and the cursor read-out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "freqmeter/core/Plot.h"
#include "plugin/core/TextFields.h"
#include "tests/native/trace/TestCanvases.h"

namespace kv {
namespace {

using test::PixelCanvas;
using test::RecordingCanvas;

// Used as currents that are not finite, for which a point falls back to fixed rows and stored
// zeros.
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr float kNaNF = std::numeric_limits<float>::quiet_NaN();

// UTF-16 texts compared as UTF-16 so that "µ" and "°" are checked too.
#define EXPECT_U16(actual, expected) EXPECT_EQ(std::u16string(actual), std::u16string(expected))

// x is the real part and y the imaginary part; want is in degrees, above -180 and up to +180.
struct PhaseCase { double x, y, want; };
class PhaseTest : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(PhaseTest, InDegreesWithinTheHalfOpenRange) {
  const PhaseCase& c = GetParam();
  // The tolerance is absolute and tight enough to tell the last case of the table, about 5.7e-11
  // degrees above -180, from -180 itself.
  EXPECT_NEAR(phase(c.x, c.y), c.want, 1e-12) << c.x << " " << c.y;
}

// With x zero the angle depends only on whether y is below zero, so 0/0 and a negative zero y both
// give +90. On the negative real axis a negative zero y must give +180, where a plain atan2 would
// give -180.
INSTANTIATE_TEST_SUITE_P(Quadrants, PhaseTest, ::testing::Values(
    PhaseCase{0, 0, 90}, PhaseCase{0, -0.0, 90}, PhaseCase{-0.0, 1, 90}, PhaseCase{0, -3, -90},
    PhaseCase{1, 0, 0}, PhaseCase{1, 1, 45}, PhaseCase{1, -1, -45},
    PhaseCase{-2, 0, 180}, PhaseCase{-2, -0.0, 180}, PhaseCase{-1, 1, 135}, PhaseCase{-1, -1, -135},
    PhaseCase{-1, -1e-300, 180},  // −180 + 6e-299 rounds to −180: the same angle is +180
    PhaseCase{-1, -1e-12, -180 + 1e-12 * 57.29577951308232}));

// --- one point ---------------------------------------------------------------------------

struct PointCase {
  const char* name;
  float re, im;
  // Row of the amplitude's zero line. The phase trace hangs on it too, with 0 degrees lying 75
  // rows lower.
  int32_t Ipos1;
  AmplitudeScale scale;
  // Rows count downwards from 0 at the top, so a larger amplitude or phase gives a smaller row.
  // Both are clamped to 0 ... 300.
  int32_t wantPhaseRow, wantAmpRow;
  float wantAmplitude, wantPhase;  // stored
};
class PointTest : public ::testing::TestWithParam<PointCase> {};

// Adds a single point to a fresh plot and checks both outputs of addPoint: the rows it returns and
// the record it leaves in ValFreq.
TEST_P(PointTest, RowsAndRecord) {
  const PointCase& c = GetParam();
  ResponsePlot plot;
  RecordingCanvas canvas;
  PlotSettings s;
  s.Ipos1 = c.Ipos1;
  s.scale = c.scale;
  const auto rows = plot.addPoint(c.re, c.im, s, canvas);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->phaseRow, c.wantPhaseRow);
  EXPECT_EQ(rows->amplitudeRow, c.wantAmpRow);
  EXPECT_FLOAT_EQ(plot.ValFreq[0].amplitude, c.wantAmplitude);
  EXPECT_FLOAT_EQ(plot.ValFreq[0].phase, c.wantPhase);
  // The first point of a sweep is at 1 Hz, whatever the other settings are.
  EXPECT_EQ(plot.ValFreq[0].frequency, 1.0f);
}

// On the linear scale the row is Ipos1 - 6 * amplitude, so 2 A with the line at 150 gives 138. The
// logarithmic scale does the same up to 5 A and then takes 30 rows per decade: 5, 50 and 500 A
// give 120, 90 and 60. The phase row is Ipos1 + 75 - phase / 2.4, with halves going to the even
// row: 187.5 becomes 188 but 262.5 becomes 262.
constexpr auto kLin = AmplitudeScale::Linear;
constexpr auto kLog = AmplitudeScale::Logarithmic;

// 5 A per division, 30 rows per division; 2.4 degrees per row.
INSTANTIATE_TEST_SUITE_P(Points, PointTest, ::testing::Values(
    PointCase{"ZeroCurrent", 0, 0, 150, kLin, 188, 150, 0, 90},          // 187.5
    PointCase{"NegativeReal", -2, 0, 150, kLin, 150, 138, 2, 180},       // on the zero line
    PointCase{"PhaseZero", 1, 0, 150, kLin, 225, 144, 1, 0},
    PointCase{"Phase45", 1, 1, 150, kLin, 206, 142, 1.4142135f, 45},     // 206.25; 141.51
    PointCase{"PhaseMinus90", 0, -1, 150, kLin, 262, 144, 1, -90},       // 262.5
    PointCase{"FiveAmps", 5, 0, 150, kLin, 225, 120, 5, 0},
    PointCase{"TwoAndAHalf", 2.5f, 0, 150, kLin, 225, 135, 2.5f, 0},
    PointCase{"FiftyClampedAtTop", 50, 0, 150, kLin, 225, 0, 50, 0},     // −150
    PointCase{"LogFive", 5, 0, 150, kLog, 225, 120, 5, 0},
    PointCase{"LogFifty", 50, 0, 150, kLog, 225, 90, 50, 0},
    PointCase{"LogFiveHundred", 500, 0, 150, kLog, 225, 60, 500, 0},
    PointCase{"LogTwoAndAHalf", 2.5f, 0, 150, kLog, 225, 135, 2.5f, 0},
    PointCase{"ZeroLineAtTop", 5, 0, 0, kLin, 75, 0, 5, 0},
    PointCase{"ZeroLineAtTopMinus90", 0, -1, 0, kLin, 112, 0, 1, -90},  // 112.5
    PointCase{"ZeroLineAtBottom", 0, 0, 300, kLin, 300, 300, 0, 90},     // 337.5 clamped
    PointCase{"ZeroLineAtBottomAmp", 5, 0, 300, kLin, 300, 270, 5, 0},
    PointCase{"InfiniteReal", kInfF, 0, 150, kLin, 225, 150, 0, 0},      // fallbacks, stored 0
    PointCase{"NaNReal", kNaNF, 1, 150, kLin, 225, 150, 0, 0},
    PointCase{"InfiniteImaginary", 1, -kInfF, 150, kLog, 225, 150, 0, 0},
    // |3e38 + 3e38i| is beyond a float: stored as 0, drawn on the top edge as too large.
    PointCase{"AmplitudeBeyondFloat", 3e38f, 3e38f, 150, kLin, 206, 0, 0, 45}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests the two segments of the first and of a following point.
TEST(PlotPoint, SegmentsJoinThePreviousRows) {
  ResponsePlot plot;
  RecordingCanvas c;
  const PlotSettings s;
  // With no previous point to join, the first segment is flat: it starts in column 0 on the
  // point's own row.
  plot.addPoint(1, 0, s, c);   // rows 225 and 144
  plot.addPoint(0, -1, s, c);  // rows 262 and 144
  plot.addPoint(5, 0, s, c);   // rows 225 and 120
  using test::lineCall;
  using test::moveCall;
  using test::penCall;
  // The order matters, as the calls are compared as a list. The reload comes once, before the
  // first drawing; then each point draws its phase in red and its amplitude in white, from the
  // previous point's column and row to three columns further on.
  EXPECT_EQ(c.calls, (std::vector<RecordingCanvas::Call>{
      test::reloadCall(),
      penCall(kPenRed), moveCall(0, 225), lineCall(3, 225),
      penCall(kPenWhite), moveCall(0, 144), lineCall(3, 144),
      penCall(kPenRed), moveCall(3, 225), lineCall(6, 262),
      penCall(kPenWhite), moveCall(3, 144), lineCall(6, 144),
      penCall(kPenRed), moveCall(6, 262), lineCall(9, 225),
      penCall(kPenWhite), moveCall(6, 144), lineCall(9, 120)}));
  // i1 is the column where the next segment starts, 3 points of 3 columns here. Ir2 and Ij2 hold
  // the last phase and amplitude rows, from which the next segments start.
  EXPECT_EQ(plot.i1, 9);
  EXPECT_EQ(plot.Ir2, 225);
  EXPECT_EQ(plot.Ij2, 120);
}

// Tests a whole sweep on pixels: both traces span columns 0–359, a new sweep clears the
// screen, and a 121st point is refused without touching anything.
TEST(PlotPoint, SweepOnPixels) {
  ResponsePlot plot;
  auto canvas = std::make_unique<PixelCanvas>();
  const PlotSettings s;
  // 120 points of 3 columns fill columns 0 to 359.
  for (int i = 0; i < kPlotPoints; ++i) ASSERT_TRUE(plot.addPoint(1, 0, s, *canvas)) << i;
  EXPECT_EQ(plot.i1, 360);
  for (int x : {0, 1, 179, 200, 359}) {
    EXPECT_EQ(canvas->at(x, 225), test::kRed) << x;
    EXPECT_EQ(canvas->at(x, 144), test::kWhite) << x;
  }
  // The last segment is drawn to column 360, but its end pixel is not painted.
  EXPECT_EQ(canvas->at(360, 225), canvas->emptyAt(360, 225));
  EXPECT_EQ(canvas->at(100, 226), test::kBlack);
  // A full sweep refuses points until restart is called. The different amplitude, 2 instead of 1,
  // would show up in the record if the point were stored.
  EXPECT_FALSE(plot.addPoint(2, 0, s, *canvas));
  EXPECT_EQ(plot.i1, 360);
  EXPECT_EQ(plot.ValFreq[119].amplitude, 1.0f);
  EXPECT_EQ(canvas->reloads(), 1);  // once per sweep, at its first point

  // Takes no canvas, so the screen is cleared only when the next point is added.
  plot.restart();
  plot.addPoint(0, 1, s, *canvas);  // +90°: rows 188 and 150
  EXPECT_EQ(canvas->reloads(), 2);
  EXPECT_EQ(canvas->at(1, 188), test::kRed);
  EXPECT_EQ(canvas->at(100, 225), test::kBlack);  // the old sweep is gone
  EXPECT_EQ(plot.ValFreq[0].phase, 90.0f);
  EXPECT_EQ(plot.ValFreq[1].amplitude, 1.0f);     // later records keep the previous sweep
}

// --- frequencies and texts -----------------------------------------------------------------

struct FreqCase { const char* name; double Fq; int32_t iHaut; FrequencyAxis axis; int point; const char16_t* want; };
class FrequencyReadOutTest : public ::testing::TestWithParam<FreqCase> {};

// Tests the frequency a sweep stores for a point as the read-out shows it.
TEST_P(FrequencyReadOutTest, ShowsTheStoredFrequency) {
  const FreqCase& c = GetParam();
  ResponsePlot plot;
  RecordingCanvas canvas;
  PlotSettings s;
  s.Fq = c.Fq;
  s.iHaut = c.iHaut;
  s.axis = c.axis;
  for (int i = 0; i < kPlotPoints; ++i) plot.addPoint(0.5f, 0, s, canvas);
  // Aims at the middle one of the point's three columns.
  const auto texts = cursorReadOut(plot.ValFreq, 3 * c.point + 1);
  ASSERT_TRUE(texts);
  EXPECT_U16(texts->Fre, c.want);
  EXPECT_U16(texts->Amp, u"500.000mA");
  EXPECT_U16(texts->Ang, u"0.0\u00B0");
}

// In these rows iHaut is the power of ten of Fq, as in 1e6 with 6, so both axes cover the same
// range.
INSTANTIATE_TEST_SUITE_P(Ranges, FrequencyReadOutTest, ::testing::Values(
    FreqCase{"HzLinearPoint1", 1000, 3, FrequencyAxis::Linear, 1, u"9.325 hz"},
    FreqCase{"HzLogPoint119", 1000, 3, FrequencyAxis::Logarithmic, 119, u"944.061 hz"},
    FreqCase{"ThzLogPoint119", 1e15, 15, FrequencyAxis::Logarithmic, 119, u"749.894Thz"},
    FreqCase{"ThzLinearPoint119", 1e15, 15, FrequencyAxis::Linear, 119, u"991.667Thz"},
    FreqCase{"KhzLogPoint40", 1e6, 6, FrequencyAxis::Logarithmic, 40, u"100.000 hz"},
    FreqCase{"FirstPointIsOneHertz", 1e9, 9, FrequencyAxis::Logarithmic, 0, u"1.000 hz"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase { double v; const char16_t* want; };
class NumTest : public ::testing::TestWithParam<TextCase> {};
class NumFreTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumTest, Amplitude) { EXPECT_U16(Num(GetParam().v), GetParam().want) << GetParam().v; }
TEST_P(NumFreTest, Frequency) { EXPECT_U16(NumFre(GetParam().v), GetParam().want) << GetParam().v; }

// The last character is the prefix, or a space when there is none, so that "A" can be appended
// directly. The prefix goes by magnitude: 0.95 still counts as a whole unit while 0.9 is shown in
// milli, and -0.5 gives -500.000m. There is no kilo here, and below one femto, zero included, the
// text has five decimals.
INSTANTIATE_TEST_SUITE_P(Values, NumTest, ::testing::Values(
    TextCase{1.5, u"1.500 "}, TextCase{0.95, u"0.950 "}, TextCase{0.9, u"900.000m"},
    TextCase{0.0123, u"12.300m"}, TextCase{2e-6, u"2.000\u00B5"}, TextCase{4.2e-7, u"420.000n"},
    TextCase{1e-12, u"1.000p"}, TextCase{5e-14, u"50.000f"}, TextCase{1e-16, u"0.10000f"},
    TextCase{0.0, u"0.00000f"}, TextCase{-0.5, u"-500.000m"}, TextCase{-7.0, u"-7.000 "},
    TextCase{1234.5, u"1234.500 "}));

// The prefix is chosen before rounding, so 999.9996 reads "1000.000 " and not "1.000K". From 1e15
// on the value stays in T and loses its decimals.
INSTANTIATE_TEST_SUITE_P(Values, NumFreTest, ::testing::Values(
    TextCase{1.0, u"1.000 "}, TextCase{9.325, u"9.325 "}, TextCase{944.061, u"944.061 "},
    TextCase{999.9996, u"1000.000 "}, TextCase{1000.0, u"1.000K"}, TextCase{999999.0, u"999.999K"},
    TextCase{1e6, u"1.000M"}, TextCase{1e9, u"1.000G"}, TextCase{7.49894e14, u"749.894T"},
    TextCase{1e15, u"1000T"}, TextCase{2.5e16, u"25000T"}, TextCase{0.0, u"0.000 "}));

TEST(NumberTexts, UseTheGivenSeparator) {
  // Only the decimal separator changes; digits and prefix stay as with the default point.
  EXPECT_U16(Num(0.0123, u','), u"12,300m");
  EXPECT_U16(NumFre(1500.0, u','), u"1,500K");
}

// --- cursor read-out ---------------------------------------------------------------------------

struct CursorCase { int32_t X; int point; };  // point −1: no read-out
class CursorTest : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorTest, ReadsPointXDiv3) {
  ValFreqArray points{};
  // Each amplitude is the point's index plus one, so the amplitude text tells which record was
  // read.
  for (int i = 0; i < kPlotPoints; ++i) points[i] = {static_cast<float>(i + 1), 0.0f, 0.0f};
  const auto texts = cursorReadOut(points, GetParam().X);
  // No texts exist to compare in this case, so the test must return before it dereferences them.
  if (GetParam().point < 0) {
    EXPECT_FALSE(texts) << GetParam().X;
    return;
  }
  ASSERT_TRUE(texts) << GetParam().X;
  EXPECT_U16(texts->Amp, Num(GetParam().point + 1) + u"A");
}

// X is divided by 3 with truncation towards zero, so -2 and -1 still read point 0, and -3 is the
// first column on the left without a read-out. On the right, 359 / 3 is 119, the last point, and
// 360 / 3 is already out of range.
INSTANTIATE_TEST_SUITE_P(Columns, CursorTest, ::testing::Values(
    CursorCase{-3, -1}, CursorCase{-2, 0}, CursorCase{-1, 0}, CursorCase{0, 0}, CursorCase{2, 0},
    CursorCase{3, 1}, CursorCase{358, 119}, CursorCase{359, 119}, CursorCase{360, -1},
    CursorCase{365, -1}, CursorCase{370, -1}, CursorCase{std::numeric_limits<int32_t>::min(), -1},
    CursorCase{std::numeric_limits<int32_t>::max(), -1}));

// A new plot holds zeroed records, and a column within range reads them as zeros instead of giving
// no read-out.
TEST(Cursor, BeforeAnySweepAllZeros) {
  const ResponsePlot plot;
  const auto texts = cursorReadOut(plot.ValFreq, 100);
  ASSERT_TRUE(texts);
  EXPECT_U16(texts->Amp, u"0.00000fA");
  EXPECT_U16(texts->Fre, u"0.000 hz");
  EXPECT_U16(texts->Ang, u"0.0\u00B0");
}

TEST(Cursor, NegativePhaseText) {
  ValFreqArray points{};
  // The fields are amplitude, frequency and phase. The phase is rounded to one decimal for
  // display, so -179.96 is shown as -180.0 although phase() itself keeps above -180.
  points[5] = {1.0f, 2000.0f, -179.96f};
  const auto texts = cursorReadOut(points, 15);
  ASSERT_TRUE(texts);
  EXPECT_U16(texts->Ang, u"-180.0\u00B0");
  EXPECT_U16(texts->Fre, u"2.000Khz");
  EXPECT_U16(texts->Amp, u"1.000 A");
}

}  // namespace
}  // namespace kv
