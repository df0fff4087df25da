// Tests of the read-out number patterns.
#include <gtest/gtest.h>

#include "plugin/core/NumberFormat.h"
#include "plugin/core/TextFields.h"

namespace kv {
namespace {

struct Case { double v; int minInt; int decimals; const char* want; };

class FormatFixedTest : public ::testing::TestWithParam<Case> {};

TEST_P(FormatFixedTest, FormatsAsThePatternSays) {
  const Case& c = GetParam();
  EXPECT_EQ(narrow(formatFixed(c.v, c.minInt, c.decimals)), c.want) << c.v;
}

INSTANTIATE_TEST_SUITE_P(Patterns, FormatFixedTest, ::testing::Values(
    Case{2.5, 3, 3, "002.500"},            // "000.000"
    Case{12.3, 3, 3, "012.300"},
    Case{-420.0, 3, 3, "-420.000"},
    Case{1234.5, 3, 3, "1234.500"},        // more integer digits when needed
    Case{0.95, 3, 3, "000.950"},
    Case{0.0, 1, 5, "0.00000"},            // "0.00000"
    Case{1.5, 1, 3, "1.500"},              // "##0.000"
    Case{999.9996, 1, 3, "1000.000"},      // rounding carries into a new digit
    Case{0.0625, 1, 3, "0.063"},           // a binary tie rounds away from zero
    Case{-0.0004, 1, 3, "0.000"},          // no minus sign on a value shown as zero
    Case{90.0, 1, 1, "90.0"},              // "#0.0"
    Case{-179.96, 1, 1, "-180.0"},
    Case{749.8942093, 1, 3, "749.894"},
    Case{991.6666, 1, 0, "992"}));         // "######0"

TEST(FormatFixed, UsesTheGivenSeparator) {
  EXPECT_EQ(formatFixed(2.5, 3, 3, u','), u"002,500");
}

}  // namespace
}  // namespace kv
