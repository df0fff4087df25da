#include "bench/netlist/SpiceValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::netlist::parseSpiceValue;

struct GoodValue {
  const char* text;
  double value;
};

class SpiceValueGood : public testing::TestWithParam<GoodValue> {};

// Tests that numbers read with SPICE's scale suffixes, any case, unit letters ignored.
TEST_P(SpiceValueGood, Reads) {
  double v = -12345;
  ASSERT_TRUE(parseSpiceValue(GetParam().text, v)) << GetParam().text;
  EXPECT_DOUBLE_EQ(v, GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, SpiceValueGood, testing::ValuesIn(std::initializer_list<GoodValue>{
  {"1", 1}, {"-2.5", -2.5}, {"+.5", 0.5}, {"5.", 5}, {"1e3", 1e3}, {"1E-3", 1e-3}, {"2.2e+2", 220},
  {"1f", 1e-15}, {"1F", 1e-15},      // F is femto, not farad
  {"3p", 3e-12}, {"4n", 4e-9}, {"10u", 10e-6}, {"10uF", 10e-6}, {"1m", 1e-3}, {"1mH", 1e-3},
  {"1M", 1e-3},                      // M is milli; mega is MEG
  {"2k", 2e3}, {"1kohm", 1e3}, {"1K", 1e3}, {"1meg", 1e6}, {"1MEGohm", 1e6}, {"1g", 1e9},
  {"1t", 1e12}, {"1mil", 25.4e-6}, {"5V", 5}, {"3A", 3}, {"1e3k", 1e6}, {"2eV", 2},
}));

class SpiceValueBad : public testing::TestWithParam<const char*> {};

// Tests that texts without digits, with stray characters or overflowing are refused.
TEST_P(SpiceValueBad, Refuses) {
  double v = 7;
  EXPECT_FALSE(parseSpiceValue(GetParam(), v)) << GetParam();
  EXPECT_EQ(v, 7);
}

INSTANTIATE_TEST_SUITE_P(Table, SpiceValueBad, testing::Values(
  "", "k", "-", ".", "e3", "1k2", "1.2.3", "1e999", "12#", "1 k", "=1"));

}  // namespace
