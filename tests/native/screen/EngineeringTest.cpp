#include "screen/core/Engineering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "screen/core/MarkerReadings.h"

namespace kv {
namespace {

struct Eng {
  double v;
  const char16_t* text;
};

// Tests four significant digits, the prefix, the blank before the unit and the edges.
TEST(Engineering, FourDigitsAndAPrefix) {
  const Eng cases[] = {
      {4.836e-3, u"4.836 mA"},  {0.002095, u"2.095 mA"},  {-4.2e-7, u"-420.0 nA"}, {1e-3, u"1.000 mA"},
      {0.9999996, u"1.000 A"},  {999.96e-6, u"1.000 mA"}, {12.5e-6, u"12.50 \u00B5A"}, {2.5, u"2.500 A"},
      {1234.4, u"1.234 kA"},    {0, u"0 A"},              {3e-16, u"3.000E-16 A"}, {1e30, u"1.000E30 A"},
      {-2.5e-18, u"-2.500E-18 A"}, {5e-15, u"5.000 fA"},  {999e12, u"999.0 TA"},
      {std::numeric_limits<double>::quiet_NaN(), u"NaN A"}, {-HUGE_VAL, u"-INF A"},
      // A mantissa that rounds up into the next decade keeps four digits: 9.99999 ms (the
      // last point of a 10 ms run) is 10.00 ms, not 10.000 ms.
      {9.99999e-3, u"10.00 mA"}, {-99.996e-6, u"-100.0 \u00B5A"}, {9.99951, u"10.00 A"}, {9.9994, u"9.999 A"},
  };
  for (const Eng& c : cases) EXPECT_EQ(engineering(c.v, u"A"), c.text) << c.v;
  EXPECT_EQ(engineering(0.5, u"s", u','), u"500,0 ms");
  EXPECT_EQ(engineeringUtf8(12.5e-6, "A"), "12.50 \xC2\xB5" "A");
}

// Tests the markers' readings: each marker, then the differences with both.
TEST(MarkerReadings, TimeAndFrequency) {
  const MarkerReading a{1e-3, 4.836e-3, std::nullopt}, b{3e-3, 1.5e-3, std::nullopt};
  EXPECT_EQ(markerReadingsText(a, b, MarkerAxis::Time),
            u"A: t = 1.000 ms, I = 4.836 mA\r\nB: t = 3.000 ms, I = 1.500 mA\r\n"
            u"\u0394T = 2.000 ms\r\n\u0394I = -3.336 mA\r\n1/\u0394T = 500.0 Hz\r\n");
  EXPECT_EQ(markerReadingsText(a, std::nullopt, MarkerAxis::Time), u"A: t = 1.000 ms, I = 4.836 mA\r\n");
  EXPECT_EQ(markerReadingsText(std::nullopt, std::nullopt, MarkerAxis::Time), u"");
  const MarkerReading fa{100, 1e-3, -45.0}, fb{1e3, 0.5e-3, -84.3};
  EXPECT_EQ(markerReadingsText(fa, fb, MarkerAxis::Frequency, u','),
            u"A: f = 100,0 Hz, I = 1,000 mA, phase = -45,0\u00B0\r\nB: f = 1,000 kHz, I = 500,0 \u00B5A, phase = -84,3\u00B0\r\n"
            u"\u0394f = 900,0 Hz\r\n\u0394I = -500,0 \u00B5A\r\n");
}

}  // namespace
}  // namespace kv
