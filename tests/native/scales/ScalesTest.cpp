// Tests of the meter scales and texts: time-base table and reverse lookup, knob mappings,
// CalDy1, mun, MmSs and FMmSs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "plugin/core/TextFields.h"
#include "timemeter/core/Scales.h"

namespace kv {
namespace {

// Checks the meter's scale tables, knob mappings and text conversions against exact values, mostly
// through case tables that feed parameterised suites. Where a conversion has a way back, both
// directions are run: time-base row to caption, index to knob position, and seconds to clock text.
// The functions take their current state as arguments, so the tests share nothing but this
// constant and can run in any order. Absent results, null rows and unchanged outputs are checked
// as carefully as the values.
const std::u16string kMicro = u"\u00B5";

// ---- Time base --------------------------------------------------------------------------

struct RowCase { int32_t IDt; double seconds; const char16_t* caption; };

class TimeBaseRowTest : public ::testing::TestWithParam<RowCase> {};

// Tests that every row gives its time per division and caption, and that the reverse
// lookup of exactly that time gives the same caption back.
TEST_P(TimeBaseRowTest, RowAndReverseLookupAgree) {
  const RowCase& c = GetParam();
  const TimeBaseRow* row = timeBaseRow(c.IDt);
  // Ends the test on a missing row, because the next lines dereference the pointer.
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->secondsPerDivision, c.seconds);
  EXPECT_EQ(std::u16string(row->caption), c.caption);
  auto back = timeBaseCaption(c.seconds);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::u16string(*back), c.caption);
}

// Covers indexes 0 to 25 from 5 s down to 20 ns. A tolerance wide enough to catch a neighbouring
// row could return that neighbour's caption here.
INSTANTIATE_TEST_SUITE_P(AllRows, TimeBaseRowTest, ::testing::Values(
    RowCase{0, 5, u"5S"}, RowCase{1, 2, u"2S"}, RowCase{2, 1, u"1S"},
    RowCase{3, 0.5, u"500mS"}, RowCase{4, 0.2, u"200mS"}, RowCase{5, 0.1, u"100mS"},
    RowCase{6, 0.05, u"50mS"}, RowCase{7, 0.02, u"20mS"}, RowCase{8, 0.01, u"10mS"},
    RowCase{9, 0.005, u"5mS"}, RowCase{10, 0.002, u"2mS"}, RowCase{11, 0.001, u"1mS"},
    RowCase{12, 5e-4, u"500\u00B5S"}, RowCase{13, 2e-4, u"200\u00B5S"},
    RowCase{14, 1e-4, u"100\u00B5S"}, RowCase{15, 5e-5, u"50\u00B5S"},
    RowCase{16, 2e-5, u"20\u00B5S"}, RowCase{17, 1e-5, u"10\u00B5S"},
    RowCase{18, 5e-6, u"5\u00B5S"}, RowCase{19, 2e-6, u"2\u00B5S"},
    RowCase{20, 1e-6, u"1\u00B5S"}, RowCase{21, 5e-7, u"500nS"},
    RowCase{22, 2e-7, u"200nS"}, RowCase{23, 1e-7, u"100nS"},
    RowCase{24, 5e-8, u"50nS"}, RowCase{25, 2e-8, u"20nS"}));

// Index 26 is a valid selection, the external time base, but has no time per division, so users of
// the row must expect null for it.
TEST(TimeBaseTable, ExternalAndOutsideIndexesHaveNoRow) {
  EXPECT_EQ(timeBaseRow(26), nullptr);
  EXPECT_EQ(timeBaseRow(-1), nullptr);
  EXPECT_EQ(timeBaseRow(27), nullptr);
}

struct ReverseCase { double seconds; const char16_t* caption; };  // nullptr: none

class ReverseLookupTest : public ::testing::TestWithParam<ReverseCase> {};

TEST_P(ReverseLookupTest, MatchesWithinTheRowTolerance) {
  const ReverseCase& c = GetParam();
  auto got = timeBaseCaption(c.seconds);
  if (c.caption == nullptr) {
    EXPECT_FALSE(got.has_value()) << c.seconds;
  } else {
    ASSERT_TRUE(got.has_value()) << c.seconds;
    EXPECT_EQ(std::u16string(*got), c.caption);
  }
}

// The tolerance depends on the row: 1.05 is 0.05 away from 1 s and matches, while 0.15 is equally
// far from 0.1 s and 0.2 s and matches neither. 2.2e-8 misses 20 ns by 2e-9, more than its 1e-9.
// NaN makes every distance comparison false, so it can match no row.
INSTANTIATE_TEST_SUITE_P(Tolerances, ReverseLookupTest, ::testing::Values(
    ReverseCase{1.05, u"1S"},                  // within 0.1 of 1
    ReverseCase{0.15, nullptr},                // 0.05 from 0.1 and 0.2, tolerance 0.01
    ReverseCase{2e-8, u"20nS"},
    ReverseCase{0, nullptr},
    ReverseCase{5.1, u"5S"},                   // |5.1 − 5| comes out just below 0.1
    ReverseCase{5.2, nullptr},
    ReverseCase{0.509, u"500mS"},
    ReverseCase{0.0105, u"10mS"},              // 5·10⁻⁴ from 10 ms, tolerance 10⁻³
    ReverseCase{2.05e-8, u"20nS"},             // within 10⁻⁹
    ReverseCase{2.2e-8, nullptr},
    ReverseCase{-1, nullptr},
    ReverseCase{std::numeric_limits<double>::quiet_NaN(), nullptr}));

// `current` is the index selected before the knob moved; when `changes` is false, no result is
// expected and the last two fields are not compared.
struct KnobCase { int32_t position; int32_t current; bool changes; int32_t IDt; bool external; };

class TimeBaseKnobTest : public ::testing::TestWithParam<KnobCase> {};

TEST_P(TimeBaseKnobTest, SelectsAsTheKnobTableSays) {
  const KnobCase& c = GetParam();
  auto got = timeBaseOfKnob(c.position, c.current);
  ASSERT_EQ(got.has_value(), c.changes) << c.position;
  if (got) {
    EXPECT_EQ(got->IDt, c.IDt);
    EXPECT_EQ(got->external, c.external);
  }
}

// Positions above 0 select a quarter of themselves in whole numbers: 48 gives 12, 99 gives 24 and
// 100 gives 25. If that is already the current index there is no result, as with 7 and index 1.
// Position 0 is different: it returns 26 even when 26 is current.
INSTANTIATE_TEST_SUITE_P(Positions, TimeBaseKnobTest, ::testing::Values(
    KnobCase{0, 0, true, 26, true},     // external, also from the fresh IDt 0
    KnobCase{0, 26, true, 26, true},    // repeated: BoolT is set again
    KnobCase{1, 0, false, 0, false},    // 1 div 4 = 0 = IDt: nothing, not even BoolT
    KnobCase{3, 0, false, 0, false},
    KnobCase{3, 26, true, 0, false},
    KnobCase{4, 0, true, 1, false},
    KnobCase{7, 1, false, 0, false},
    KnobCase{48, 3, true, 12, false},
    KnobCase{99, 0, true, 24, false},
    KnobCase{100, 0, true, 25, false},
    KnobCase{100, 25, false, 0, false}));

// Index 0 shares knob position 0 with the external position (a fresh window shows "5S"
// with the knob at 0), so it is left out.
TEST(TimeBaseKnob, KnobOfEveryIndexSelectsItBack) {
  EXPECT_EQ(knobOfTimeBase(0), 0);
  for (int32_t IDt = 1; IDt <= 26; ++IDt) {
    // No position maps to the current index -1, so each call must report a change and return its
    // index.
    auto got = timeBaseOfKnob(knobOfTimeBase(IDt), -1);
    ASSERT_TRUE(got.has_value()) << IDt;
    EXPECT_EQ(got->IDt, IDt);
  }
}

// ---- Range and position knobs -----------------------------------------------------------

TEST(RangeKnob, DividesByFiveAndClamps) {
  // 84 / 5 gives 16 and 85 / 5 gives 17; 99 / 5 would give 19 but is held at 17, the last range.
  const struct { int32_t position, index; } cases[] = {
      {0, 0}, {4, 0}, {5, 1}, {84, 16}, {85, 17}, {99, 17}, {100, 17}, {-3, 0}};
  for (auto c : cases) EXPECT_EQ(rangeOfKnob(c.position), c.index) << c.position;
}

TEST(PositionKnob, ZeroLineRowsAndResetPosition) {
  // Each full ten of the position raises the line by 30 rows from 300: 59 gives 300 - 5 · 30 =
  // 150, and 100 reaches row 0.
  const struct { int32_t position, row; } cases[] = {
      {0, 300}, {9, 300}, {10, 270}, {50, 150}, {59, 150}, {99, 30}, {100, 0}};
  for (auto c : cases) EXPECT_EQ(zeroLineOfKnob(c.position), c.row) << c.position;
  // Positions 50 to 59 share row 150; the way back returns the lowest of them.
  EXPECT_EQ(knobOfZeroLine(150), 50);
  EXPECT_EQ(zeroLineCurrent(5, 0), 25);      // five divisions of 5 A above the centre
  EXPECT_EQ(zeroLineCurrent(5, 300), -25);
  EXPECT_EQ(zeroLineCurrent(0.001, 150), 0);
}

// ---- CalDy1 -----------------------------------------------------------------------------

struct RangeCase { int32_t IDy; double amperes; const char16_t* caption; const char16_t* divided; };

class CalDy1Test : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CalDy1Test, WritesRangeAndCaptionWithAndWithoutDivider) {
  const RangeCase& c = GetParam();
  double Dy = -1;
  char16_t sCh[31];
  // The filler is not 0, so the 0 found at index 30 must have been written by CalDy1.
  std::fill(std::begin(sCh), std::end(sCh), u'x');
  CalDy1(c.IDy, false, Dy, sCh);
  EXPECT_EQ(Dy, c.amperes);
  EXPECT_EQ(fieldText(sCh, 31), c.caption);
  EXPECT_EQ(sCh[30], 0);
  // Both variables still hold the first call's results and must be replaced: for index 0, 5
  // becomes 5e-9 and "5 A" becomes "5nA".
  CalDy1(c.IDy, true, Dy, sCh);
  // The comparison is exact, so the expected value is formed by division; multiplying by 1e-9
  // could differ in the last bit.
  EXPECT_EQ(Dy, c.amperes / 1e9);
  EXPECT_EQ(fieldText(sCh, 31), c.divided);
  EXPECT_EQ(sCh[30], 0);
}

// The divider lowers the prefix by three steps: A to nA, mA to pA, µA to fA. The two nA ranges
// find no prefix below f, so they show a fraction of it and their captions end without the A.
INSTANTIATE_TEST_SUITE_P(AllRanges, CalDy1Test, ::testing::Values(
    RangeCase{0, 5, u"5 A", u"5nA"}, RangeCase{1, 1, u"1 A", u"1nA"},
    RangeCase{2, 0.5, u".5 A", u".5nA"}, RangeCase{3, 0.1, u".1 A", u".1nA"},
    RangeCase{4, 0.05, u"50mA", u"50pA"}, RangeCase{5, 0.01, u"10mA", u"10pA"},
    RangeCase{6, 0.005, u"5mA", u"5pA"}, RangeCase{7, 0.001, u"1mA", u"1pA"},
    RangeCase{8, 5e-4, u".5mA", u".5pA"}, RangeCase{9, 1e-4, u".1mA", u".1pA"},
    RangeCase{10, 5e-5, u"50\u00B5A", u"50fA"}, RangeCase{11, 1e-5, u"10\u00B5A", u"10fA"},
    RangeCase{12, 5e-6, u"5\u00B5A", u"5fA"}, RangeCase{13, 1e-6, u"1\u00B5A", u"1fA"},
    RangeCase{14, 5e-7, u".5\u00B5A", u".5fA"}, RangeCase{15, 1e-7, u".1\u00B5A", u".1fA"},
    RangeCase{16, 5e-8, u"50nA", u".05f"},     // 5·10⁻⁸ / 10⁹ = 5·10⁻¹⁷
    RangeCase{17, 1e-8, u"10nA", u".01f"}));

TEST(CalDy1, OutsideTheTableOnlyTheDividerActs) {
  // -1 and 18 are the nearest indexes on either side of the table, which runs from 0 to 17.
  for (int32_t IDy : {-1, 18, 1000}) {
    double Dy = 2.0;
    char16_t sCh[31] = u"keep";
    CalDy1(IDy, false, Dy, sCh);
    EXPECT_EQ(Dy, 2.0);
    EXPECT_EQ(fieldText(sCh, 31), u"keep");
    // Without a table row the incoming Dy is itself divided, so a repeated call would divide it
    // again.
    CalDy1(IDy, true, Dy, sCh);
    EXPECT_EQ(Dy, 2e-9);
    EXPECT_EQ(fieldText(sCh, 31), u"keep");
  }
}

// ---- mun --------------------------------------------------------------------------------

struct MunCase { double r; std::u16string want; };

class MunTest : public ::testing::TestWithParam<MunCase> {};

TEST_P(MunTest, EngineeringNotation) {
  EXPECT_EQ(mun(GetParam().r), GetParam().want) << GetParam().r;
}

// The prefix is the first one that brings the magnitude above 0.9: 0.0123 becomes 12.3 with m,
// while 0.95 needs none. If even f does not reach that, the text switches to one integer digit and
// five decimals. The minus sign stands before the padding zeros and does not use up a digit.
INSTANTIATE_TEST_SUITE_P(Values, MunTest, ::testing::Values(
    MunCase{2.5, u"002.500"},
    MunCase{0.0123, u"012.300m"},
    MunCase{-4.2e-7, u"-420.000n"},
    MunCase{0, u"0.00000f"},
    MunCase{0.95, u"000.950"},
    MunCase{0.9, u"900.000m"},                 // 0.9 is not above 0.9
    MunCase{1234.5, u"1234.500"},
    MunCase{-0.95, u"-000.950"},
    MunCase{3.3e-5, u"033.000" + kMicro},
    MunCase{1.5e-10, u"150.000p"},
    MunCase{2e-14, u"020.000f"},
    MunCase{5e-16, u"0.50000f"},               // 5·10⁻¹⁶ × 10¹⁵ = 0.5 ≤ 0.9
    MunCase{-5e-16, u"-0.50000f"}));

// The separator must reach both patterns, the padded one and the five-decimal one used for zero.
TEST(Mun, UsesTheLocaleSeparator) {
  EXPECT_EQ(mun(0.0123, u','), u"012,300m");
  EXPECT_EQ(mun(0, u','), u"0,00000f");
}

// ---- MmSs -------------------------------------------------------------------------------

struct ClockCase { double T0; std::u16string want; };

class MmSsTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(MmSsTest, TruncatesEveryPart) { EXPECT_EQ(MmSs(GetParam().T0), GetParam().want) << GetParam().T0; }

// 3723.5 splits into 1 · 3600 + 2 · 60 + 3 and a fraction of 0.5. Negative, NaN and infinite times
// all give the zero clock; converting a non-finite value to an integer is undefined in C++, so
// these need handling before the split.
INSTANTIATE_TEST_SUITE_P(Times, MmSsTest, ::testing::Values(
    ClockCase{0, u"00:00:00:000000"},
    ClockCase{3723.5, u"01:02:03:500000"},
    ClockCase{59.999999, u"00:00:59:999999"},
    ClockCase{1.000001, u"00:00:01:000000"},   // the fraction left is slightly below 10⁻⁶
    ClockCase{86399.5, u"23:59:59:500000"},
    ClockCase{86400, u"24:00:00:000000"},       // beyond a day the hours keep counting
    ClockCase{90000, u"25:00:00:000000"},
    ClockCase{362439.5, u"100:40:39:500000"},
    ClockCase{-1, u"00:00:00:000000"},
    ClockCase{std::numeric_limits<double>::quiet_NaN(), u"00:00:00:000000"},
    ClockCase{std::numeric_limits<double>::infinity(), u"00:00:00:000000"}));

// Tests that the time of day comes from the given format (the user's long time format in
// the windows) with the truncated parts, and that days bypass it.
TEST(MmSs, TimeOfDayFromTheGivenFormat) {
  // No part of a time is negative, so a remaining -1 would show that the format was not called.
  int32_t seen[4] = {-1, -1, -1, -1};
  TimeOfDayFormat twelveHour = [&](int32_t H, int32_t M, int32_t S, int32_t Ms) {
    seen[0] = H; seen[1] = M; seen[2] = S; seen[3] = Ms;
    // Hours 0 and 12 both leave the remainder 0 and must show as 12; 13 shows as 1 with PM.
    return decimal(H % 12 == 0 ? 12 : H % 12) + u"." + decimal(M) + u"." + decimal(S) +
           (H < 12 ? u" AM" : u" PM");
  };
  // The format receives 250 milliseconds but does not print them; MmSs appends the six-digit
  // fraction behind whatever text the format returns.
  EXPECT_EQ(MmSs(13 * 3600 + 5 * 60 + 7.25, twelveHour), u"1.5.7 PM:250000");
  EXPECT_EQ(seen[0], 13);
  EXPECT_EQ(seen[1], 5);
  EXPECT_EQ(seen[2], 7);
  EXPECT_EQ(seen[3], 250);
  // Passing 25 hours to this format would give 1 PM and lose the day, hence the plain hour count.
  EXPECT_EQ(MmSs(25 * 3600.0, twelveHour), u"25:00:00:000000");
}

// ---- FMmSs ------------------------------------------------------------------------------

TEST(FMmSs, ReadsTheTwelveDigitPositions) {
  // Digits are taken by position without a limit of 59, so 99 minutes count as 99 · 60 seconds.
  const struct { const char16_t* text; double seconds; } cases[] = {
      {u"00:00:00:000000", 0},
      {u"00:01:30:250000", 90.25},
      {u"99:99:99:999999", 3600.0 * 99 + 60 * 99 + 99 + 0.999999},
      {u"01:02:03:500000", 3723.5},
  };
  for (auto c : cases) {
    auto got = FMmSs(c.text);
    ASSERT_TRUE(got.has_value()) << narrow(c.text);
    EXPECT_DOUBLE_EQ(*got, c.seconds) << narrow(c.text);
  }
}

TEST(FMmSs, RefusesTextsWithoutDigitsInPlace) {
  // The second text is one digit short, and in the last one the minus sign stands where a digit is
  // required.
  for (const char16_t* text : {u"", u"00:00:00:00000", u"0a:00:00:000000", u"00:00:00:00000x",
                               u"-1:00:00:000000"})
    EXPECT_FALSE(FMmSs(text).has_value()) << narrow(text);
}

TEST(FMmSs, ReadsBackTheClockText) {
  // The fractions 0, 0.25 and 0.5 are exact in binary, so cutting to microseconds loses nothing. A
  // time such as 1.000001 would not come back, because MmSs prints it as exactly one second. The
  // last two times check that hours 24 and 25 are read back too.
  for (double t : {0.0, 0.25, 3723.5, 86400.0 + 61.5, 90000.0}) {
    auto back = FMmSs(MmSs(t));
    ASSERT_TRUE(back.has_value()) << t;
    EXPECT_DOUBLE_EQ(*back, t);
  }
}

}  // namespace
}  // namespace kv
