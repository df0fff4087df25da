#include "freqmeter/core/PlotTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kv {
namespace {

// 120 points on the logarithmic axis of range position 1 (1 Hz … 1 kHz) or linear.
std::vector<ValFreqPoint> sweep(double (*amplitude)(double f), FrequencyAxis axis = FrequencyAxis::Logarithmic,
                                size_t n = kPlotPoints) {
  std::vector<ValFreqPoint> v;
  for (size_t i = 0; i < n; ++i) {
    const double f = pointFrequency(static_cast<int32_t>(i), axis, 1000.0, 3);
    v.push_back({static_cast<float>(amplitude(f)), static_cast<float>(f), 0.0f});
  }
  return v;
}

// Series RLC band-pass, f0 = 100 Hz, Q = 2: −3 dB at f0(√(1 + 1/4Q²) ∓ 1/2Q), width f0/Q.
double bandPass(double f) {
  const double x = 2.0 * (f / 100.0 - 100.0 / f);
  return 0.5 / std::sqrt(1.0 + x * x);
}
double lowPass(double f) { return 1.0 / std::sqrt(1.0 + (f / 50.0) * (f / 50.0)); }  // fc = 50 Hz
double flat(double) { return 0.002; }

TEST(PlotTools, BandPassPeakAndMinus3dBPoints) {
  const auto m = measureFreq(sweep(bandPass), FrequencyAxis::Logarithmic);
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->peakAmplitude, 0.5, 1e-3);
  EXPECT_NEAR(m->peakFrequency, 100.0, 3.0);  // the nearest point: 10^(80/40) = 100
  const double lo = 100.0 * (std::sqrt(1.0 + 1.0 / 16.0) - 0.25), hi = 100.0 * (std::sqrt(1.0 + 1.0 / 16.0) + 0.25);
  ASSERT_TRUE(m->lowerMinus3dB && m->upperMinus3dB && m->bandwidth);
  EXPECT_NEAR(*m->lowerMinus3dB, lo, 0.01 * lo);
  EXPECT_NEAR(*m->upperMinus3dB, hi, 0.01 * hi);
  EXPECT_NEAR(*m->bandwidth, 50.0, 1.0);
}

TEST(PlotTools, LowPassHasOnlyAnUpperPointAndLinearAxisInterpolatesLinearly) {
  for (FrequencyAxis axis : {FrequencyAxis::Logarithmic, FrequencyAxis::Linear}) {
    const auto m = measureFreq(sweep(lowPass, axis), axis);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->peakIndex, 0u);
    EXPECT_FALSE(m->lowerMinus3dB);  // the peak is at the left edge
    EXPECT_FALSE(m->bandwidth);
    ASSERT_TRUE(m->upperMinus3dB);
    EXPECT_NEAR(*m->upperMinus3dB, 50.0, axis == FrequencyAxis::Linear ? 0.5 : 0.5);
  }
}

TEST(PlotTools, FlatOrEmptyResponses) {
  const auto m = measureFreq(sweep(flat), FrequencyAxis::Logarithmic);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->lowerMinus3dB);
  EXPECT_FALSE(m->upperMinus3dB);
  EXPECT_FALSE(measureFreq({}, FrequencyAxis::Logarithmic));
  EXPECT_FALSE(measureFreq(sweep([](double) { return 0.0; }), FrequencyAxis::Logarithmic));  // all zero: no peak
}

// Tests that only the points drawn since the sweep began count.
TEST(PlotTools, PointsOnScreen) {
  EXPECT_EQ(plottedPoints(0), 0u);
  EXPECT_EQ(plottedPoints(3), 1u);
  EXPECT_EQ(plottedPoints(360), 120u);
  EXPECT_EQ(plottedPoints(-3), 0u);
  const auto half = sweep(bandPass, FrequencyAxis::Logarithmic, 60);  // stopped at 31.6 Hz
  const auto m = measureFreq(half, FrequencyAxis::Logarithmic);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->peakIndex, 59u);  // still rising: the peak is the last point, upper side empty
  EXPECT_FALSE(m->upperMinus3dB);
}

TEST(PlotTools, MarkersNamePointsOnScreen) {
  PlotMarkers mk;
  EXPECT_TRUE(mk.set(0, 31, 120));   // X 31 → point 10
  EXPECT_EQ(mk.index[0], 10);
  EXPECT_FALSE(mk.set(1, 360, 120));  // beyond point 119
  EXPECT_FALSE(mk.set(1, 90, 30));    // point 30 is not drawn yet
  EXPECT_TRUE(mk.set(1, 359, 120));
  EXPECT_EQ(PlotMarkers::column(119), 358);
  const std::vector<ValFreqPoint> pts(120, ValFreqPoint{0.0123f, 9.325f, -90.0f});
  std::vector<ValFreqPoint> two = pts;
  two[119] = {0.5f, 1000.0f, 45.0f};
  EXPECT_EQ(freqMarkerText(two, mk),
            u"A: f = 9.325 hz   I = 12.300mA   -90.0\u00B0\r\n"
            u"B: f = 1.000Khz   I = 500.000mA   45.0\u00B0\r\n"
            u"\u0394f = 990.675 hz   \u0394I = 487.700mA");
  ASSERT_TRUE(mk.setAtFrequency(0, 1.06, two));  // nearest in ratio to 9.325 Hz and 1 kHz
  EXPECT_EQ(mk.index[0], 0);
  ASSERT_TRUE(mk.setAtFrequency(0, 500.0, two));
  EXPECT_EQ(mk.index[0], 119);
  EXPECT_FALSE(mk.setAtFrequency(0, 0.0, two));
  EXPECT_FALSE(mk.setAtFrequency(0, 10.0, {}));
  mk.clear();
  EXPECT_FALSE(mk.any());
  EXPECT_EQ(freqMarkerText(two, mk), u"");
}

TEST(PlotTools, MeasureTextAndCsv) {
  const FreqMeasureLabels labels{u"Peak", u"At", u"-3 dB low", u"-3 dB high", u"Bandwidth", u"off screen"};
  const auto m = measureFreq(sweep(lowPass), FrequencyAxis::Logarithmic);
  const std::u16string t = freqMeasureText(m, labels, u"none");
  EXPECT_EQ(t.substr(0, t.find(u"\r\n")), u"Peak: 999.8 mA");
  EXPECT_NE(t.find(u"-3 dB low: off screen\r\n"), std::u16string::npos);
  EXPECT_NE(t.find(u"Bandwidth: off screen\r\n"), std::u16string::npos);
  EXPECT_EQ(freqMeasureText(std::nullopt, labels, u"none"), u"none");
  const ValFreqPoint pts[] = {{0.1f, 1.0f, 90.0f}, {1e-12f, 1.059254f, -179.9f}};
  EXPECT_EQ(freqCsv(pts), "freq_hz,amplitude_A,phase_deg\r\n1,0.1,90\r\n1.059254,1e-12,-179.9\r\n");
}

// Tests that a held response is drawn on the rows the plot would draw it on now.
TEST(PlotTools, ReferenceLinesFollowZeroLineAndRange) {
  const ValFreqPoint pts[] = {{5.0f, 1.0f, 0.0f}, {2.5f, 2.0f, 45.0f}};
  PlotSettings s;  // Ipos1 150, 5 A per division
  auto l = freqReferenceLines(pts, s);
  ASSERT_EQ(l.amplitude.size(), 1u);
  EXPECT_EQ(l.amplitude[0], (Polyline{{0, 120}, {3, 120}, {6, 135}}));
  EXPECT_EQ(l.phase[0], (Polyline{{0, 225}, {3, 225}, {6, 206}}));
  s.Ipos1 = 60;
  s.Dy1 = 2.5;
  l = freqReferenceLines(pts, s);
  EXPECT_EQ(l.amplitude[0], (Polyline{{0, 0}, {3, 0}, {6, 30}}));  // 5 A = 2 divisions above 60: clamped at 0
  EXPECT_EQ(l.phase[0][1], (std::pair<int32_t, int32_t>{3, 135}));
  s.scale = AmplitudeScale::Logarithmic;
  l = freqReferenceLines(pts, s);
  EXPECT_EQ(l.amplitude[0][2], (std::pair<int32_t, int32_t>{6, 30}));  // one division: still linear
}

}  // namespace
}  // namespace kv
