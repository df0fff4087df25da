#include "freqmeter/core/PlotTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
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
  const auto m = measureFreq(sweep(bandPass));
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->peakAmplitude, 0.5, 1e-3);
  EXPECT_NEAR(m->peakFrequency, 100.0, 0.5);  // the point 10^(80/40) = 100 and its neighbours
  const double lo = 100.0 * (std::sqrt(1.0 + 1.0 / 16.0) - 0.25), hi = 100.0 * (std::sqrt(1.0 + 1.0 / 16.0) + 0.25);
  ASSERT_TRUE(m->lowerMinus3dB && m->upperMinus3dB && m->bandwidth);
  EXPECT_NEAR(*m->lowerMinus3dB, lo, 0.01 * lo);
  EXPECT_NEAR(*m->upperMinus3dB, hi, 0.01 * hi);
  EXPECT_NEAR(*m->bandwidth, 50.0, 1.0);
}

// Series RLC band-passes on the logarithmic axis of 1 Hz … 1 kHz (points 5.9 % apart):
// −3 dB points within 0.5 % and Q within 1 % of f0(√(1 + 1/4Q²) ∓ 1/2Q) and f0/BW = Q.
TEST(PlotTools, BandPassCornersAndQualityFactor) {
  struct Case {
    double f0, q;
  };
  for (const Case c : {Case{100, 2}, Case{63, 0.7}, Case{200, 5}, Case{31, 1}}) {
    std::vector<ValFreqPoint> v;
    for (int32_t i = 0; i < kPlotPoints; ++i) {
      const double f = pointFrequency(i, FrequencyAxis::Logarithmic, 1000.0, 3);
      const double x = c.q * (f / c.f0 - c.f0 / f);
      v.push_back({static_cast<float>(0.01 / std::sqrt(1 + x * x)), static_cast<float>(f), 0.0f});
    }
    const auto m = measureFreq(v);
    ASSERT_TRUE(m && m->lowerMinus3dB && m->upperMinus3dB && m->quality) << c.f0;
    const double r = std::sqrt(1 + 1 / (4 * c.q * c.q)), lo = c.f0 * (r - 1 / (2 * c.q)), hi = c.f0 * (r + 1 / (2 * c.q));
    EXPECT_NEAR(*m->lowerMinus3dB, lo, 0.005 * lo) << c.f0;
    EXPECT_NEAR(*m->upperMinus3dB, hi, 0.005 * hi) << c.f0;
    EXPECT_NEAR(*m->quality, c.q, 0.01 * c.q) << c.f0;
  }
}

// A ladder of three equal RC sections, driven at its input and measured at its output:
// H = 1/(1 + 6x + 5x² + x³), x = jωRC; its phase goes to −270° and so wraps at −180°.
// Its group delay −dφ/dω = −Re(d ln H/ds) = Re(D'/D)·… written out below.
TEST(PlotTools, GroupDelayOfAWrappingRcLadder) {
  for (FrequencyAxis axis : {FrequencyAxis::Logarithmic, FrequencyAxis::Linear}) {
  // Linear: 1 Hz … 10 kHz in steps of 84 Hz, the ladder made twenty times faster so that the
  // steps resolve its slowest pole (about 0.2/RC); logarithmic: 5.9 % steps resolve any.
  const double rc = axis == FrequencyAxis::Logarithmic ? 1e-3 : 5e-5;
  auto H = [rc](double f) {
    const std::complex<double> x(0, 2 * 3.14159265358979323846 * f * rc);
    return 1.0 / (1.0 + 6.0 * x + 5.0 * x * x + x * x * x);
  };
  auto delay = [rc](double f) {  // −dφ/dω = Re(D'(s)/D(s)), s = jω, D' = RC(6 + 10x + 3x²)
    const std::complex<double> x(0, 2 * 3.14159265358979323846 * f * rc);
    return std::real(rc * (6.0 + 10.0 * x + 3.0 * x * x) / (1.0 + 6.0 * x + 5.0 * x * x + x * x * x));
  };
  {
    std::vector<ValFreqPoint> v;
    bool wrapped = false;
    for (int32_t i = 0; i < kPlotPoints; ++i) {
      const double f = pointFrequency(i, axis, 10000.0, 4);  // 1 Hz … 10 kHz
      const std::complex<double> h = H(f);
      const double ph = phase(h.real(), h.imag());
      if (!v.empty() && std::fabs(ph - v.back().phase) > 180) wrapped = true;
      v.push_back({static_cast<float>(std::abs(h)), static_cast<float>(f), static_cast<float>(ph)});
    }
    EXPECT_TRUE(wrapped);
    const std::vector<double> d = groupDelays(v);
    for (size_t i = 0; i < v.size(); ++i) {
      const double expect = delay(v[i].frequency);
      EXPECT_NEAR(d[i], expect, 0.01 * std::fabs(expect)) << "point " << i << " at " << v[i].frequency << " Hz";
    }
  }
  }
  EXPECT_TRUE(std::isnan(groupDelays(std::vector<ValFreqPoint>{{1.0f, 1.0f, 0.0f}})[0]));
}

// The current of a series RLC (R 300 Ω, L 1 H, C 1 µF: f0 159 Hz, Q 3.3) on 1 Hz … 1 kHz:
// the group delay at the peak, (L + 1/(ω²C))/(R(1 + x²)), within 2 % though the delay is
// sharply peaked there and the points are 5.9 % apart.
TEST(PlotTools, GroupDelayAtAResonancePeak) {
  const double R = 300, L = 1, C = 1e-6, pi = 3.14159265358979323846;
  std::vector<ValFreqPoint> v;
  for (int32_t i = 0; i < kPlotPoints; ++i) {
    const double f = pointFrequency(i, FrequencyAxis::Logarithmic, 1000.0, 3), w = 2 * pi * f;
    const std::complex<double> current = 1.0 / std::complex<double>(R, w * L - 1 / (w * C));
    v.push_back({static_cast<float>(std::abs(current)), static_cast<float>(f),
                 static_cast<float>(phase(current.real(), current.imag()))});
  }
  const auto m = measureFreq(v);
  ASSERT_TRUE(m && m->groupDelay);
  const double w = 2 * pi * v[m->peakIndex].frequency, x = (w * L - 1 / (w * C)) / R;
  const double expect = (L + 1 / (w * w * C)) / (R * (1 + x * x));
  EXPECT_NEAR(*m->groupDelay, expect, 0.02 * expect);
  EXPECT_NEAR(*m->quality, std::sqrt(L / C) / R, 0.01 * std::sqrt(L / C) / R);
}

TEST(PlotTools, LowPassHasOnlyAnUpperPointAndLinearAxisInterpolatesLinearly) {
  for (FrequencyAxis axis : {FrequencyAxis::Logarithmic, FrequencyAxis::Linear}) {
    const auto m = measureFreq(sweep(lowPass, axis));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->peakIndex, 0u);
    EXPECT_FALSE(m->lowerMinus3dB);  // the peak is at the left edge
    EXPECT_FALSE(m->bandwidth);
    ASSERT_TRUE(m->upperMinus3dB);
    EXPECT_NEAR(*m->upperMinus3dB, 50.0, axis == FrequencyAxis::Linear ? 0.5 : 0.5);
  }
}

TEST(PlotTools, FlatOrEmptyResponses) {
  const auto m = measureFreq(sweep(flat));
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->lowerMinus3dB);
  EXPECT_FALSE(m->upperMinus3dB);
  EXPECT_FALSE(measureFreq({}));
  EXPECT_FALSE(measureFreq(sweep([](double) { return 0.0; })));  // all zero: no peak
}

// Tests that only the points drawn since the sweep began count.
TEST(PlotTools, PointsOnScreen) {
  EXPECT_EQ(plottedPoints(0), 0u);
  EXPECT_EQ(plottedPoints(3), 1u);
  EXPECT_EQ(plottedPoints(360), 120u);
  EXPECT_EQ(plottedPoints(-3), 0u);
  const auto half = sweep(bandPass, FrequencyAxis::Logarithmic, 60);  // stopped at 31.6 Hz
  const auto m = measureFreq(half);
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
  const std::u16string t = freqMarkerText(two, mk);
  EXPECT_EQ(t.substr(0, t.find(u"   \u03C4g")), u"A: f = 9.325 hz   I = 12.300mA   -90.0\u00B0");
  EXPECT_NE(t.find(u"\r\nB: f = 1.000Khz   I = 500.000mA   45.0\u00B0   \u03C4g = "), std::u16string::npos);
  EXPECT_NE(t.find(u"\r\n\u0394f = 990.675 hz   \u0394I = 487.700mA"), std::u16string::npos);
  EXPECT_EQ(t.find(u"\u2192"), std::u16string::npos);  // no cursor given
  const std::u16string c = freqMarkerText(two, mk, u'.', 119);
  EXPECT_NE(c.find(u"\r\n\u2192 f = 1.000Khz   \u03C4g = "), std::u16string::npos);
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
  const FreqMeasureLabels labels{u"Peak", u"At", u"-3 dB low", u"-3 dB high", u"Bandwidth", u"off screen", u"Q", u"Delay"};
  const auto m = measureFreq(sweep(lowPass));
  const std::u16string t = freqMeasureText(m, labels, u"none");
  EXPECT_EQ(t.substr(0, t.find(u"\r\n")), u"Peak: 999.8 mA");
  EXPECT_NE(t.find(u"-3 dB low: off screen\r\n"), std::u16string::npos);
  EXPECT_NE(t.find(u"Bandwidth: off screen\r\nQ: off screen\r\nDelay: "), std::u16string::npos);
  const std::u16string b = freqMeasureText(measureFreq(sweep(bandPass)), labels, u"none");
  EXPECT_NE(b.find(u"\r\nQ: 2.00\r\n"), std::u16string::npos);
  EXPECT_EQ(freqMeasureText(std::nullopt, labels, u"none"), u"none");
  const ValFreqPoint pts[] = {{0.1f, 1.0f, 90.0f}, {1e-12f, 1.059254f, -179.9f}};
  const std::string csv = freqCsv(pts);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n1,0.1,90,")), "freq_hz,amplitude_A,phase_deg,group_delay_s");
  EXPECT_NE(csv.find("\r\n1.059254,1e-12,-179.9,"), std::string::npos);
  const ValFreqPoint silent[] = {{0.0f, 1.0f, 0.0f}, {0.1f, 2.0f, 0.0f}};
  EXPECT_NE(freqCsv(silent).find("\r\n1,0,0,\r\n"), std::string::npos);  // no phase: no delay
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

namespace kv {
namespace {

// Tests the response plot's labels: decades along the bottom, amplitudes above the zero
// line, phases below it, moving with the zero line and range.
TEST(PlotTools, ScaleLabels) {
  PlotSettings s;  // 1 Hz … 1 kHz, 3 decades, zero line 150, 5 A per division
  auto l = freqScaleLabels(s);
  std::vector<std::u16string> texts;
  for (const ScaleLabel& x : l) texts.push_back(x.text);
  // −180° lies on the bottom row, which the frequencies take.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"0A", u"5A", u"10A", u"15A", u"20A", u"25A", u"108\u00B0", u"36\u00B0",
                                                u"-36\u00B0", u"-108\u00B0", u"1hz", u"10hz", u"100hz", u"1Khz"}));
  EXPECT_EQ(l[1].y, 111);  // row 120, above its line
  EXPECT_EQ(l[13].x, 359);
  EXPECT_EQ(l[13].align, LabelAlign::Right);
  EXPECT_EQ(l[11].x, 120);
  s.Ipos1 = 60;
  s.Dy1 = 0.001;
  s.axis = FrequencyAxis::Linear;
  s.scale = AmplitudeScale::Logarithmic;
  l = freqScaleLabels(s);
  EXPECT_EQ(l[0].text, u"0A");
  EXPECT_EQ(l[1].text, u"1mA");
  EXPECT_EQ(l[2].text, u"10mA");  // one decade past the first division
  EXPECT_EQ(l.back().text, u"1Khz");
  EXPECT_EQ(l[l.size() - 7].text, u"1hz");  // seven labels, every 20 points
}

// Tests that no two labels write over each other, wherever the zero line stands: the
// corners, where a side label meets the frequency row, are the places at risk.
TEST(PlotTools, ScaleLabelsNeverOverlap) {
  struct Box {
    int32_t left, top, right, bottom;  // inclusive
  };
  auto box = [](const ScaleLabel& l) {
    const int32_t w = labelWidth(l.text);
    const int32_t x = l.align == LabelAlign::Left ? l.x : l.align == LabelAlign::Right ? l.x - w + 1 : l.x - w / 2;
    return Box{x, l.y, x + w - 1, l.y + kGlyphHeight - 1};
  };
  for (int32_t ipos : {0, 5, 150, 180, 291, 295, 300})
    for (FrequencyAxis axis : {FrequencyAxis::Logarithmic, FrequencyAxis::Linear}) {
      PlotSettings s;
      s.Ipos1 = ipos;
      s.axis = axis;
      const std::vector<ScaleLabel> l = freqScaleLabels(s);
      for (size_t i = 0; i < l.size(); ++i)
        for (size_t j = i + 1; j < l.size(); ++j) {
          const Box a = box(l[i]), b = box(l[j]);
          const bool apart = a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top;
          EXPECT_TRUE(apart) << "zero line " << ipos << ": label " << i << " over label " << j;
        }
    }
}

}  // namespace
}  // namespace kv
