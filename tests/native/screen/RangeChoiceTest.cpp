#include "screen/core/RangeChoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace kv {
namespace {

std::vector<double> sine(double amplitude, double offset = 0) {
  std::vector<double> v;
  for (int i = 0; i < 360; ++i) v.push_back(offset + amplitude * std::sin(2 * std::numbers::pi * i / 90.0));
  return v;
}

struct Pick {
  const char* name;
  std::vector<double> values;
  RangeDisplay display;
  ZeroLineChoice zero;
  int32_t IDy;
  bool divider;
  int32_t zeroRow;
  bool holds;
};

class RangeChoiceTable : public testing::TestWithParam<Pick> {};

// Tests the range and zero line chosen for known traces, and that the peak then lies
// between one and five divisions from the zero line whenever a range holds it so.
TEST_P(RangeChoiceTable, Chooses) {
  const Pick& p = GetParam();
  const std::optional<RangeChoice> c = chooseRange(p.values, p.display, p.zero);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->IDy, p.IDy);
  EXPECT_EQ(c->divider, p.divider);
  EXPECT_EQ(c->zeroRow, p.zeroRow);
  EXPECT_EQ(c->holds, p.holds);
  const double h = std::fabs(displayDivisions(c->peak, rangeAmperesPerDivision(c->IDy, c->divider), p.display));
  if (h <= 5 + 1e-9) {
    EXPECT_GE(h, 1.0);
    EXPECT_LE(h, 5.0 + 1e-9);
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Table, RangeChoiceTable, testing::ValuesIn(std::vector<Pick>{
  // A sine of 2.095 mA: .5mA a division (4.19 divisions; .1mA would need 21), centred.
  {"Sine", sine(2.095e-3), RangeDisplay::Linear, ZeroLineChoice::Free, 8, false, 150, true},
  // A step from 0 to 5 mA: 1mA, exactly five divisions; the span 0 … 5 is centred by
  // moving the zero line 3 divisions down (2.5 rounded away from 0; the top at row 90).
  {"Step", {0, 0, 5e-3, 5e-3, 5e-3}, RangeDisplay::Linear, ZeroLineChoice::Free, 7, false, 240, true},
  // The same step with the zero line kept where it is.
  {"StepKept", {0, 5e-3}, RangeDisplay::Linear, ZeroLineChoice::Keep, 7, false, 150, true},
  // A constant −1 µA: 500 nA a division (2 divisions), zero line 1 division up.
  {"Constant", std::vector<double>(50, -1e-6), RangeDisplay::Linear, ZeroLineChoice::Free, 14, false, 120, true},
  // 3 nA needs the divider: 1nA (the divided row 1).
  {"Divided", {3e-9, -3e-9}, RangeDisplay::Linear, ZeroLineChoice::Free, 1, true, 150, true},
  // 40 A, one sign: no range holds it centred, but 5 A with the zero line 4 divisions down.
  {"TooTallOneSign", {0, 40}, RangeDisplay::Linear, ZeroLineChoice::Free, 0, false, 270, true},
  {"TooTall", {-40, 40}, RangeDisplay::Linear, ZeroLineChoice::Free, 0, false, 150, false},
  {"Huge", {1e30}, RangeDisplay::Linear, ZeroLineChoice::Keep, 0, false, 150, false},
  // The log display: 1 + log10(p / Dy) ≤ 5, so p / Dy ≤ 10⁴: for 2 mA, 500 nA (4000).
  {"Log", sine(2e-3), RangeDisplay::Logarithmic, ZeroLineChoice::Free, 14, false, 150, true},
  {"LogHuge", {1e30}, RangeDisplay::Logarithmic, ZeroLineChoice::Keep, 0, false, 150, false},
  {"LogHolds40kA", {4e4}, RangeDisplay::Logarithmic, ZeroLineChoice::Keep, 0, false, 150, true},
  // Values that are not finite are left out.
  {"NaNLeftOut", {kNaN, 2e-3, -kNaN}, RangeDisplay::Linear, ZeroLineChoice::Keep, 8, false, 150, true},
}), [](const testing::TestParamInfo<Pick>& i) { return std::string(i.param.name); });

// Tests that a flat zero trace, or one without a finite value, gives nothing to choose.
TEST(RangeChoice, NothingToChooseFrom) {
  EXPECT_FALSE(chooseRange(std::vector<double>{}, RangeDisplay::Linear, ZeroLineChoice::Free));
  EXPECT_FALSE(chooseRange(std::vector<double>(10, 0.0), RangeDisplay::Linear, ZeroLineChoice::Free));
  EXPECT_FALSE(chooseRange(std::vector<double>{kNaN, HUGE_VAL}, RangeDisplay::Linear, ZeroLineChoice::Free));
}

// Tests that every peak from 10⁻¹⁶ A to 25 A ends between one and five divisions.
TEST(RangeChoice, EveryPeakBetweenOneAndFiveDivisions) {
  for (double p = 1e-16; p <= 25; p *= 1.07) {
    const auto c = chooseRange(std::vector<double>{p}, RangeDisplay::Linear, ZeroLineChoice::Keep);
    ASSERT_TRUE(c);
    const double h = p / rangeAmperesPerDivision(c->IDy, c->divider);
    EXPECT_GE(h, 1.0) << p;
    EXPECT_LE(h, 5.0 + 1e-9) << p;
  }
}

}  // namespace
}  // namespace kv
