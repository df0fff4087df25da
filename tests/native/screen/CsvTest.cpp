#include "screen/core/Csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kv {
namespace {

// Tests that every number reads back as the same bits: the read-out's digits would lose them.
TEST(Csv, NumbersRoundTripAtTheirOwnPrecision) {
  for (double d : {1.0 / 3.0, 0.1, 1e-17, -2.5e300, 5e-324, 123456789.123456789, 0.0, -0.0}) {
    std::string s;
    appendCsvNumber(s, d);
    const double back = std::strtod(s.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << s;
    EXPECT_EQ(s.find(','), std::string::npos) << s;  // never the locale's comma
  }
  for (float f : {0.1f, 1.0f / 3.0f, -4.2e-7f, 1e-45f, 3.4e38f}) {
    std::string s;
    appendCsvNumber(s, f);
    const float back = std::strtof(s.c_str(), nullptr);
    EXPECT_EQ(back, f) << s;
  }
  std::string s;
  appendCsvNumber(s, 0.1f);
  EXPECT_EQ(s, "0.1");  // a float is written as the float it is, not widened to 0.100000001…
}

TEST(Csv, NonFiniteValuesHaveWords) {
  std::string s;
  appendCsvNumber(s, std::numeric_limits<double>::quiet_NaN());
  s += ' ';
  appendCsvNumber(s, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(s, "nan -inf");
}

TEST(Csv, TableHasHeaderRowsAndCrLf) {
  CsvText t(kTimeCsvHeader);
  t.row(0.5, 2.0f);
  t.row(1e-3, -0.25f);
  EXPECT_EQ(t.text(), "time_s,current_A\r\n0.5,2\r\n0.001,-0.25\r\n");
  EXPECT_EQ(t.rows(), 2u);
}

}  // namespace
}  // namespace kv
