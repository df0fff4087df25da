// Tests the number format of FloatToStrElc.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "bench/telquard/core/FloatText.h"
#include "plugin/core/TextFields.h"

namespace kv::test {
namespace {

struct Row {
  double value;
  const char* text;
};

class FloatTextRows : public ::testing::TestWithParam<Row> {};

TEST_P(FloatTextRows, Formats) {
  EXPECT_EQ(narrow(bench::floatToText(GetParam().value)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    All, FloatTextRows,
    ::testing::Values(Row{25, "25"}, Row{-0.5, "-0.5"}, Row{1.5e-9, "1.5E-9"}, Row{0, "0"}, Row{-0.0, "0"},
                      Row{0.1 + 0.2, "0.3"},            // 15 significant digits hide the binary tail
                      Row{5.0 * 150 / 30, "25"},        // the position read-out's arithmetic
                      Row{1e-5, "0.00001"},             // exponent −5: still fixed
                      Row{1e-6, "1E-6"},                // exponent −6: scientific
                      Row{123456789012345.0, "123456789012345"},  // 15 digits fixed
                      Row{1e15, "1E15"}, Row{-2.5e20, "-2.5E20"}, Row{1.0 / 3, "0.333333333333333"},
                      Row{999999999999999.9, "1E15"},   // rounds up into the next decade
                      Row{std::numeric_limits<double>::quiet_NaN(), "NAN"},
                      Row{std::numeric_limits<double>::infinity(), "INF"},
                      Row{-std::numeric_limits<double>::infinity(), "-INF"}));

}  // namespace
}  // namespace kv::test
