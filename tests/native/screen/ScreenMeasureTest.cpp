#include "timemeter/core/ScreenMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kv {
namespace {

// Points lie 1 ms apart and are numbered from 1; f receives the index, not the time.
std::vector<ScreenPoint> samples(int n, double (*f)(int)) {
  std::vector<ScreenPoint> v;
  for (int i = 0; i < n; ++i) v.push_back({i * 1e-3, static_cast<float>(f(i)), static_cast<uint64_t>(i + 1)});
  return v;
}

struct MeasureCase {
  const char* name;
  std::vector<ScreenPoint> points;
  double minimum, maximum, mean, rms, peakToPeak;
};

// Tests the measurements against signals whose values are known in closed form.
TEST(ScreenMeasure, KnownSignals) {
  const MeasureCase cases[] = {
      // 2 A sine over exactly 3 periods of 300 points: RMS = 2/√2, mean 0.
      {"sine", samples(300, [](int i) { return 2.0 * std::sin(2 * std::numbers::pi * 3 * i / 300.0); }), -2.0, 2.0,
       0.0, std::sqrt(2.0), 4.0},
      // 100 points at 0, 200 at 1 A: mean 2/3, RMS √(2/3).
      {"step", samples(300, [](int i) { return i < 100 ? 0.0 : 1.0; }), 0.0, 1.0, 2.0 / 3.0, std::sqrt(2.0 / 3.0), 1.0},
      {"constant", samples(17, [](int) { return -0.25; }), -0.25, -0.25, -0.25, 0.25, 0.0},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = measureTime(c.points);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->points, c.points.size());
    // The currents are stored as float, so the results are compared within 1e-6 and not exactly.
    EXPECT_NEAR(m->minimum, c.minimum, 1e-6);
    EXPECT_NEAR(m->maximum, c.maximum, 1e-6);
    EXPECT_NEAR(m->mean, c.mean, 1e-6);
    EXPECT_NEAR(m->rms, c.rms, 1e-6);
    EXPECT_NEAR(m->peakToPeak, c.peakToPeak, 1e-6);
  }
  // Without points there is no result at all, which timeMeasureText replaces with its fallback
  // text.
  EXPECT_FALSE(measureTime({}));
}

// Tests that the measurements are in engineering notation, four digits and a blank before
// the unit, and that a mean within the points' rounding is 0.
TEST(ScreenMeasure, TextInEngineeringNotation) {
  const TimeMeasureLabels labels{u"Points", u"Minimum", u"Maximum", u"Mean", u"RMS", u"Peak-to-peak"};
  const auto step = samples(4, [](int i) { return i < 2 ? 0.0 : 0.5; });
  EXPECT_EQ(timeMeasureText(measureTime(step), labels, u"No point", u','),
            u"Points: 4\r\nMinimum: 0 A\r\nMaximum: 500,0 mA\r\nMean: 250,0 mA\r\n"
            u"RMS: 353,6 mA\r\nPeak-to-peak: 500,0 mA\r\n");
  // A 2.095 mA sine over 7 periods: the samples' sum is not exactly 0, the mean shown is.
  const auto sine = samples(700, [](int i) { return 2.095e-3 * std::sin(2 * std::numbers::pi * i / 100.0 + 0.3); });
  const std::u16string t = timeMeasureText(measureTime(sine), labels, u"No point");
  EXPECT_NE(t.find(u"Maximum: 2.095 mA\r\n"), std::u16string::npos);
  EXPECT_NE(t.find(u"Mean: 0 A\r\n"), std::u16string::npos);
  // A true offset well above the rounding stays.
  const auto offset = samples(4, [](int i) { return i < 2 ? 1.0 : 1.0 + 1e-5; });
  EXPECT_NE(timeMeasureText(measureTime(offset), labels, u"No point").find(u"Mean: 1.000 A"), std::u16string::npos);
  EXPECT_EQ(timeMeasureText(std::nullopt, labels, u"No point"), u"No point");
}

TEST(ScreenMeasure, TooltipShowsThePointAndTheMarkerDifferences) {
  // Differences are taken as B minus A, independent of p: 3 ms - 1 ms = 2 ms, 2 mA - 1 mA = 1 mA,
  // and 1/0.002 s = 500 Hz.
  const ScreenPoint p{0.0123, 0.0123f, 1}, a{0.001, 0.001f, 2}, b{0.003, 0.002f, 3};
  EXPECT_EQ(timeTooltipText(&p, nullptr, nullptr), u"t = 00:00:00:012300   I = 012.300mA");
  EXPECT_EQ(timeTooltipText(&p, &a, &b),
            u"t = 00:00:00:012300   I = 012.300mA\r\n"
            u"A: t = 00:00:00:001000   I = 001.000mA\r\n"
            u"B: t = 00:00:00:003000   I = 002.000mA\r\n"
            u"\u0394T = 002.000ms   \u0394I = 001.000mA   1/\u0394T = 500.000 hz");
  // Only A: no difference yet.
  EXPECT_EQ(timeTooltipText(&p, &a, nullptr),
            u"t = 00:00:00:012300   I = 012.300mA\r\nA: t = 00:00:00:001000   I = 001.000mA");
  EXPECT_EQ(timeTooltipText(nullptr, &a, &b), u"");  // no point under the mouse: no tooltip
  // B before A: ΔT is negative, and so is 1/ΔT.
  EXPECT_EQ(timeTooltipText(&p, &b, &a).substr(timeTooltipText(&p, &b, &a).rfind(u'\n') + 1),
            u"\u0394T = -002.000ms   \u0394I = -001.000mA   1/\u0394T = -500.000 hz");
}

TEST(ScreenMeasure, CsvOfTheScreenInFullPrecision) {
  // The third member of a point is not exported.
  const ScreenPoint pts[] = {{1.0 / 30.0, 0.1f, 1}, {2.0 / 30.0, -1e-9f, 2}};
  EXPECT_EQ(timeCsv(pts), "time_s,current_A\r\n0.03333333333333333,0.1\r\n0.06666666666666667,-1e-09\r\n");
  EXPECT_EQ(timeCsv({}), "time_s,current_A\r\n");
}

}  // namespace
}  // namespace kv
