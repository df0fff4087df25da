#include "screen/core/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;

std::vector<TimeSample> sampled(double (*f)(double), size_t n, double step, double start = 0) {
  std::vector<TimeSample> v;
  for (size_t i = 0; i < n; ++i) {
    const double t = start + static_cast<double>(i) * step;
    v.push_back({t, f(t)});
  }
  return v;
}

UniformSeries series(std::vector<TimeSample> p) {
  SeriesResult r = uniformSeries(p, 1 << 16);
  EXPECT_EQ(r.problem, SeriesProblem::None);
  return r.series;
}

// 1000 samples of 1 ms (bins of 1 Hz); 37.3 Hz lies 0.3 bin off a bin.
double sine37(double t) { return 0.002 * std::sin(2 * kPi * 37.3 * t + 0.4) + 0.0005; }

struct WindowCase {
  SpectrumWindow window;
  double binTolerance;  // of the largest entry of the amplitude array (scalloping)
  double peakTolerance; // of the peak's amplitude and the DC: leakage of the sine's image
};

class SpectrumSine : public ::testing::TestWithParam<WindowCase> {};

// Tests that a sine between two bins reads its amplitude and frequency, and the DC.
TEST_P(SpectrumSine, AmplitudeFrequencyAndDc) {
  const Spectrum s = computeSpectrum(series(sampled(sine37, 1000, 1e-3)), GetParam().window);
  ASSERT_FALSE(s.peaks.empty());
  EXPECT_NEAR(s.peaks[0].amplitude, 0.002, 0.002 * GetParam().peakTolerance);
  EXPECT_NEAR(s.peaks[0].frequency, 37.3, 0.1 * s.binWidth);  // within a tenth of a bin
  EXPECT_NEAR(s.dc, 0.0005, 0.0005 * 10 * GetParam().peakTolerance);
  double largest = 0;
  for (size_t k = 5; k < s.amplitude.size(); ++k) largest = std::max(largest, s.amplitude[k]);
  EXPECT_NEAR(largest, 0.002, 0.002 * GetParam().binTolerance);
}

INSTANTIATE_TEST_SUITE_P(Windows, SpectrumSine,
                         ::testing::Values(WindowCase{SpectrumWindow::FlatTop, 1e-3, 1e-3},  // 0.1 %, even on the bins
                                           WindowCase{SpectrumWindow::Hann, 0.2, 1e-3},     // 0.3 bin off: −1.1 dB
                                           // the image at −37.3 Hz, 75 bins away, leaks 0.6 % through the rectangle
                                           WindowCase{SpectrumWindow::Rectangular, 0.4, 1e-2}));

double halfWave(double t) { return std::max(0.0, std::sin(2 * kPi * 50 * t)); }

// Tests the half-wave rectified sine against its Fourier series: 1/π, 1/2 at f,
// 2/(π(n² − 1)) at the even harmonics, nothing at the odd ones above f.
TEST(Spectrum, HalfWaveAgainstFourierSeries) {
  // 20 periods of 20 ms, 200 samples a period.
  const Spectrum s = computeSpectrum(series(sampled(halfWave, 4000, 1e-4)), SpectrumWindow::Hann);
  EXPECT_NEAR(s.dc, 1 / kPi, 1e-3);
  ASSERT_GE(s.peaks.size(), 4u);
  EXPECT_NEAR(s.peaks[0].frequency, 50, 0.01);
  EXPECT_NEAR(s.peaks[0].amplitude, 0.5, 1e-3);
  for (int h : {2, 4, 6}) {
    const double expect = 2 / (kPi * (h * h - 1));
    bool seen = false;
    for (const SpectrumPeak& p : s.peaks)
      if (std::fabs(p.frequency - 50 * h) < 0.5) {
        seen = true;
        EXPECT_NEAR(p.amplitude, expect, expect * 5e-3) << "harmonic " << h;
      }
    EXPECT_TRUE(seen) << "harmonic " << h;
  }
  EXPECT_LT(s.amplitude[static_cast<size_t>(std::lround(150 / s.binWidth))], 1e-4);  // odd: none
  // THD: √Σ(2/(π(n²−1)))² over the even n, / (1/2).
  double sum = 0;
  for (int h = 2; h <= 50; h += 2) sum += std::pow(2 / (kPi * (h * h - 1)), 2);
  ASSERT_TRUE(s.thd);
  EXPECT_NEAR(*s.thd, std::sqrt(sum) / 0.5, 2e-3);
}

double constant(double) { return 0.003; }
double halfWave25(double t) { return std::max(0.0, std::sin(2 * kPi * 25 * t)); }

struct LobeCase {
  const char* name;
  double (*signal)(double);
  size_t samples;  // of 0.1 ms
  SpectrumWindow window;
  bool inLobe;  // the fundamental lies within DC's lobe: no THD
};

class SpectrumDcLobe : public ::testing::TestWithParam<LobeCase> {};

// Tests that a fundamental too slow for the samples, within DC's lobe, gives no THD
// (the largest peak outside the lobe would be one of its harmonics), and that a
// fundamental with enough periods, or DC alone, is not taken for one.
TEST_P(SpectrumDcLobe, ThdOnlyOfAFundamentalOutsideTheLobe) {
  const LobeCase& c = GetParam();
  const Spectrum s = computeSpectrum(series(sampled(c.signal, c.samples, 1e-4)), c.window);
  EXPECT_EQ(s.fundamentalInDcLobe, c.inLobe);
  if (c.inLobe) EXPECT_FALSE(s.thd);
  if (!c.inLobe && c.signal != constant) EXPECT_TRUE(s.thd);
}

INSTANTIATE_TEST_SUITE_P(Signals, SpectrumDcLobe, ::testing::ValuesIn(std::vector<LobeCase>{
    // 40 ms: one period, the fundamental on bin 1, within Hann's lobe of 2 bins
    {"OnePeriodHann", halfWave25, 400, SpectrumWindow::Hann, true},
    // 120 ms: three periods, bin 3: within the flat top's lobe of 5 bins, beyond Hann's
    {"ThreePeriodsFlatTop", halfWave25, 1200, SpectrumWindow::FlatTop, true},
    {"ThreePeriodsHann", halfWave25, 1200, SpectrumWindow::Hann, false},
    {"TwentyPeriodsFlatTop", halfWave25, 8000, SpectrumWindow::FlatTop, false},
    {"DcAlone", constant, 1000, SpectrumWindow::Hann, false},
}), [](const auto& i) { return std::string(i.param.name); });

double twoSines(double t) { return std::sin(2 * kPi * 10 * t) + 0.1 * std::sin(2 * kPi * 30 * t); }

// Tests that points of two time bases are brought onto the finer step and keep their
// spectrum: 0.5 s at 1 ms, then 0.5 s at 2 ms.
TEST(Spectrum, TwoTimeBasesResampledOntoTheFinerStep) {
  std::vector<TimeSample> p = sampled(twoSines, 500, 1e-3);
  const std::vector<TimeSample> coarse = sampled(twoSines, 251, 2e-3, 0.5);
  p.insert(p.end(), coarse.begin(), coarse.end());
  const SeriesResult r = uniformSeries(p, 1 << 16);
  ASSERT_EQ(r.problem, SeriesProblem::None);
  EXPECT_TRUE(r.resampled);
  EXPECT_NEAR(r.series.step, 1e-3, 1e-12);
  EXPECT_EQ(r.series.values.size(), 1001u);
  EXPECT_NEAR(r.series.values[751], twoSines(0.751), 0.01);  // between two coarse points
  const Spectrum s = computeSpectrum(r.series, SpectrumWindow::FlatTop);
  ASSERT_GE(s.peaks.size(), 2u);
  EXPECT_NEAR(s.peaks[0].frequency, 10, 0.01);
  EXPECT_NEAR(s.peaks[0].amplitude, 1, 0.01);
  EXPECT_NEAR(s.peaks[1].frequency, 30, 0.02);
  EXPECT_NEAR(s.peaks[1].amplitude, 0.1, 0.005);
}

struct RefusalCase {
  const char* name;
  std::vector<TimeSample> points;
  size_t limit;
  SeriesProblem problem;
};

TEST(Spectrum, RefusesWhatCannotMakeOneStep) {
  std::vector<TimeSample> twoRuns = sampled(twoSines, 20, 1e-3);
  const std::vector<TimeSample> again = sampled(twoSines, 20, 1e-3);  // a second run from 0
  twoRuns.insert(twoRuns.end(), again.begin(), again.end());
  std::vector<TimeSample> far = sampled(twoSines, 10, 1.0);
  far.push_back({far.back().time + 1e-6, 0});  // one step of 1 µs among steps of 1 s
  const RefusalCase cases[] = {
      {"few", sampled(twoSines, 7, 1e-3), 1000, SeriesProblem::TooFewPoints},
      {"two runs", twoRuns, 1000, SeriesProblem::TimeNotIncreasing},
      {"steps", far, 1000, SeriesProblem::StepsTooDifferent},  // 9·10⁶ fine samples > 64 000
  };
  for (const RefusalCase& c : cases) EXPECT_EQ(uniformSeries(c.points, c.limit).problem, c.problem) << c.name;
}

// Tests that a long series is reduced to the limit by averaging and keeps a slow sine.
TEST(Spectrum, LongSeriesAveragedToTheLimit) {
  const SeriesResult r = uniformSeries(sampled(twoSines, 100000, 1e-4), 4096);
  ASSERT_EQ(r.problem, SeriesProblem::None);
  EXPECT_EQ(r.averaged, 25u);
  EXPECT_LE(r.series.values.size(), 4096u);
  const Spectrum s = computeSpectrum(r.series, SpectrumWindow::FlatTop);
  ASSERT_FALSE(s.peaks.empty());
  EXPECT_NEAR(s.peaks[0].frequency, 10, 0.01);
  EXPECT_NEAR(s.peaks[0].amplitude, 1, 0.01);
}

TEST(Spectrum, CsvRowsAndDb) {
  const Spectrum s = computeSpectrum(series(sampled(sine37, 100, 1e-3)), SpectrumWindow::Hann);
  const std::string csv = spectrumCsv(s);
  EXPECT_EQ(csv.rfind("freq_hz,amplitude_A,amplitude_dB\r\n", 0), 0u);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(s.amplitude.size() + 1));
  EXPECT_DOUBLE_EQ(amperesToDb(0.01), -40.0);
}

}  // namespace
}  // namespace kv

#include "timemeter/core/Recording.h"

namespace kv {
namespace {

TEST(Spectrum, AxisTicks) {
  const std::vector<double> t = linearTicks(0, 1, 5), expect{0, 0.2, 0.4, 0.6, 0.8, 1.0};
  ASSERT_EQ(t.size(), expect.size());
  for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], expect[i], 1e-12);
  EXPECT_EQ(linearTicks(0, 0.0037, 4).size(), 4u);  // 0, 1, 2, 3 ·10⁻³
  EXPECT_EQ(linearTicks(-100, 0, 10).size(), 11u);  // every 10 dB
  EXPECT_TRUE(linearTicks(1, 1, 5).empty());
}

// Tests that the spectrum of a recording takes its last run.
TEST(Spectrum, LastRunOfARecording) {
  std::vector<uint8_t> file;
  auto put = [&](double t, float i) {
    const auto r = encodeOscRecord({1e-3, t, i});
    file.insert(file.end(), r.begin(), r.end());
  };
  for (int k = 1; k <= 5; ++k) put(k * 1e-4, 1.0f);
  for (int k = 1; k <= 3; ++k) put(k * 1e-4, 2.0f);  // the second run
  file.push_back(7);  // a fragment
  const std::vector<TimeSample> run = lastRunOfRecording(file);
  ASSERT_EQ(run.size(), 3u);
  EXPECT_EQ(run[0].value, 2.0);
  EXPECT_DOUBLE_EQ(run[2].time, 3e-4);
}

}  // namespace
}  // namespace kv
