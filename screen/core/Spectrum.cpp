// The FFT is Eigen's (unsupported/Eigen/FFT, its kissfft back end): header-only, in the
// Eigen that the bench's solver already builds with, so it compiles for the mingw target
// as it is. Debian's kissfft package would be the same algorithm, but it ships only a
// Linux library and its headers, nothing that links into a Windows DLL.
#include "screen/core/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include <unsupported/Eigen/FFT>

#include "screen/core/Csv.h"
#include "timemeter/core/Recording.h"

namespace kv {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool sameStep(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)); }

// Linear interpolation of the points at time t (t within their span; i the first index
// whose successor lies after t, advanced as t grows).
double interpolate(std::span<const TimeSample> p, double t, size_t& i) {
  while (i + 2 < p.size() && p[i + 1].time <= t) ++i;
  const TimeSample& a = p[i];
  const TimeSample& b = p[i + 1];
  const double u = std::clamp((t - a.time) / (b.time - a.time), 0.0, 1.0);
  return a.value + u * (b.value - a.value);
}

// Half the main lobe's width in bins of the unpadded length: what lies closer to a larger
// peak (or to DC) is that peak's lobe, not a component of its own.
double lobeBins(SpectrumWindow w) {
  switch (w) {
    case SpectrumWindow::Rectangular: return 1.0;
    case SpectrumWindow::Hann: return 2.0;
    case SpectrumWindow::FlatTop: return 5.0;
  }
  return 2.0;
}

std::vector<double> windowWeights(SpectrumWindow w, size_t n) {
  std::vector<double> out(n, 1.0);
  const double N = static_cast<double>(n);
  for (size_t i = 0; i < n; ++i) {
    const double x = kTwoPi * static_cast<double>(i) / N;  // periodic form: exact on whole cycles
    switch (w) {
      case SpectrumWindow::Rectangular: break;
      case SpectrumWindow::Hann: out[i] = 0.5 - 0.5 * std::cos(x); break;
      case SpectrumWindow::FlatTop:  // the five-term flat top: under 0.01 dB between bins
        out[i] = 0.21557895 - 0.41663158 * std::cos(x) + 0.277263158 * std::cos(2 * x) -
                 0.083578947 * std::cos(3 * x) + 0.006947368 * std::cos(4 * x);
        break;
    }
  }
  return out;
}

size_t smoothLength(size_t n) {
  for (size_t m = n;; ++m) {
    size_t r = m;
    for (size_t f : {2u, 3u, 5u})
      while (r % f == 0) r /= f;
    if (r == 1) return m;
  }
}

// The windowed samples' transform at frequency f (hertz), as a sine amplitude.
class Transform {
 public:
  Transform(std::vector<double> weighted, double step, double weightSum)
      : x_(std::move(weighted)), step_(step), scale_(2.0 / weightSum) {}
  Transform(const std::vector<double>& values, const std::vector<double>& weights) : step_(0), scale_(0) {
    double sum = 0;
    x_.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      x_[i] = weights[i] * values[i];
      sum += weights[i];
    }
    scale_ = 2.0 / sum;
  }
  void setStep(double step) { step_ = step; }
  double amplitude(double f) const {
    const std::complex<double> rot = std::polar(1.0, -kTwoPi * f * step_);
    std::complex<double> ph = 1.0, sum = 0.0;
    for (double v : x_) {
      sum += v * ph;
      ph *= rot;
    }
    return std::abs(sum) * scale_;
  }
  // Where the amplitude is largest within [lo, hi], by golden-section search (one lobe
  // there), to a hundred-thousandth of the interval.
  SpectrumPeak largest(double lo, double hi) const {
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = lo, b = hi, c = b - g * (b - a), d = a + g * (b - a);
    double fc = amplitude(c), fd = amplitude(d);
    for (int i = 0; i < 24; ++i) {
      if (fc > fd) {
        b = d;
        d = c;
        fd = fc;
        c = b - g * (b - a);
        fc = amplitude(c);
      } else {
        a = c;
        c = d;
        fc = fd;
        d = a + g * (b - a);
        fd = amplitude(d);
      }
    }
    return fc > fd ? SpectrumPeak{c, fc} : SpectrumPeak{d, fd};
  }

 private:
  std::vector<double> x_;
  double step_, scale_;
};

}  // namespace

SeriesResult uniformSeries(std::span<const TimeSample> p, size_t maxSamples) {
  SeriesResult r;
  if (p.size() < kMinSpectrumPoints || maxSamples < kMinSpectrumPoints) {
    r.problem = SeriesProblem::TooFewPoints;
    return r;
  }
  double finest = HUGE_VAL;
  bool oneStep = true;
  for (size_t i = 1; i < p.size(); ++i) {
    const double d = p[i].time - p[i - 1].time;
    if (!(d > 0) || !std::isfinite(d)) {
      r.problem = SeriesProblem::TimeNotIncreasing;
      return r;
    }
    if (i > 1 && !sameStep(d, p[1].time - p[0].time)) oneStep = false;
    finest = std::min(finest, d);
  }
  std::vector<double> fine;
  const double span = p.back().time - p.front().time;
  if (oneStep) {
    fine.reserve(p.size());
    for (const TimeSample& s : p) fine.push_back(s.value);
    finest = span / static_cast<double>(p.size() - 1);
  } else {
    const double n = std::floor(span / finest * (1 + 1e-12)) + 1;
    if (n > static_cast<double>(maxSamples) * kMaxResampleFactor) {
      r.problem = SeriesProblem::StepsTooDifferent;
      return r;
    }
    fine.resize(static_cast<size_t>(n));
    size_t at = 0;
    for (size_t k = 0; k < fine.size(); ++k)
      fine[k] = interpolate(p, p.front().time + static_cast<double>(k) * finest, at);
    r.resampled = true;
  }
  r.averaged = (fine.size() + maxSamples - 1) / maxSamples;
  r.series.start = p.front().time;
  r.series.step = finest * static_cast<double>(r.averaged);
  if (r.averaged == 1) {
    r.series.values = std::move(fine);
  } else {
    const size_t blocks = fine.size() / r.averaged;  // a last partial block is left out
    r.series.values.resize(blocks);
    for (size_t b = 0; b < blocks; ++b) {
      double sum = 0;
      for (size_t k = 0; k < r.averaged; ++k) sum += fine[b * r.averaged + k];
      r.series.values[b] = sum / static_cast<double>(r.averaged);
    }
    if (blocks < kMinSpectrumPoints) r.problem = SeriesProblem::TooFewPoints;
  }
  return r;
}

double amperesToDb(double a) { return a > 0 ? 20.0 * std::log10(a) : -400.0; }

Spectrum computeSpectrum(const UniformSeries& s, SpectrumWindow window, size_t maxPeaks) {
  Spectrum out;
  const size_t n = s.values.size();
  out.samples = n;
  if (n < kMinSpectrumPoints || !(s.step > 0)) return out;
  const std::vector<double> w = windowWeights(window, n);
  double wsum = 0;
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = w[i] * (std::isfinite(s.values[i]) ? s.values[i] : 0.0);
    wsum += w[i];
  }
  const size_t m = smoothLength(n);
  std::vector<double> padded(x);
  padded.resize(m, 0.0);
  Eigen::FFT<double> fft;
  std::vector<std::complex<double>> X;
  fft.fwd(X, padded);
  const size_t half = m / 2;
  out.binWidth = 1.0 / (static_cast<double>(m) * s.step);
  out.amplitude.resize(half + 1);
  for (size_t k = 0; k <= half; ++k) out.amplitude[k] = std::abs(X[k]) * (k == 0 ? 1.0 : 2.0) / wsum;
  double dcSum = 0;
  for (double v : x) dcSum += v;
  out.dc = dcSum / wsum;

  // Peaks: local maxima beyond DC's lobe, the smaller of two within one lobe left out.
  // Each is placed where the Hann-windowed transform is largest: a flat top is flat
  // across a bin, so its own maximum says little of where the sine is; its amplitude is
  // then read from the chosen window at that frequency.
  std::vector<double> values(n);
  for (size_t i = 0; i < n; ++i) values[i] = std::isfinite(s.values[i]) ? s.values[i] : 0.0;
  Transform locate(values, windowWeights(SpectrumWindow::Hann, n));
  locate.setStep(s.step);
  const Transform tr(x, s.step, wsum);
  auto peakNear = [&](double lo, double hi) {
    const double f = locate.largest(lo, hi).frequency;
    return SpectrumPeak{f, tr.amplitude(f)};
  };
  const double lobeHz = lobeBins(window) / (static_cast<double>(n) * s.step);
  const size_t first = static_cast<size_t>(std::ceil(lobeHz / out.binWidth));
  double top = 0;
  for (size_t k = first; k <= half; ++k) top = std::max(top, out.amplitude[k]);
  // What the samples hold within DC's lobe besides DC: the weighted mean taken away, the
  // window's own lobe goes with it, and a component too slow for the samples is left
  // (counted from a thousandth of the swing on: the rounding of DC alone stays far below).
  double swing = 0;
  std::vector<double> ac(n);
  for (size_t i = 0; i < n; ++i) {
    ac[i] = w[i] * (values[i] - out.dc);
    swing = std::max(swing, std::fabs(values[i] - out.dc));
  }
  const double slow = Transform(std::move(ac), s.step, wsum).largest(0, lobeHz).amplitude;
  const bool slowest = swing > 0 && slow > 1e-3 * swing;
  if (!(top > 0)) {
    out.fundamentalInDcLobe = slowest;
    return out;
  }
  std::vector<SpectrumPeak> found;
  for (size_t k = std::max<size_t>(first, 1); k + 1 <= half; ++k) {
    const double a = out.amplitude[k];
    if (a < top * 1e-4 || a < out.amplitude[k - 1] || a <= out.amplitude[k + 1]) continue;
    const double f = static_cast<double>(k) * out.binWidth;
    found.push_back(peakNear(std::max(f - out.binWidth, 0.0), f + out.binWidth));
  }
  std::sort(found.begin(), found.end(), [](const SpectrumPeak& a, const SpectrumPeak& b) { return a.amplitude > b.amplitude; });
  for (const SpectrumPeak& p : found) {
    if (out.peaks.size() == maxPeaks) break;
    const bool inLobe = std::any_of(out.peaks.begin(), out.peaks.end(), [&](const SpectrumPeak& q) {
      return std::fabs(q.frequency - p.frequency) < lobeHz;
    });
    if (!inLobe) out.peaks.push_back(p);
  }
  out.fundamentalInDcLobe = slowest && (out.peaks.empty() || slow > out.peaks.front().amplitude);
  if (out.peaks.empty() || out.fundamentalInDcLobe) return out;

  // THD: the harmonics of the largest peak, each the largest amplitude within a bin of
  // its nominal frequency, as far as the Nyquist frequency less one lobe.
  const double f0 = out.peaks.front().frequency, nyquist = 0.5 / s.step;
  const double bin = 1.0 / (static_cast<double>(n) * s.step);
  double sum2 = 0;
  int harmonics = 0;
  for (int h = 2; h <= 50 && h * f0 + lobeHz < nyquist; ++h, ++harmonics) {
    const double a = peakNear(h * f0 - bin, h * f0 + bin).amplitude;
    sum2 += a * a;
  }
  if (harmonics > 0) out.thd = std::sqrt(sum2) / out.peaks.front().amplitude;
  return out;
}

std::vector<double> linearTicks(double lo, double hi, int most) {
  std::vector<double> out;
  if (!(hi > lo) || most < 1 || !std::isfinite(hi - lo)) return out;
  double step = std::pow(10.0, std::floor(std::log10((hi - lo) / most)));
  for (int i = 0; i < 4 && (hi - lo) / step > most; ++i) step *= i % 3 == 1 ? 2.5 : 2.0;  // 1, 2, 5, 10, 20
  for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; ++k) out.push_back(k * step);
  return out;
}

std::vector<TimeSample> lastRunOfRecording(std::span<const uint8_t> bytes) {
  std::vector<TimeSample> out;
  for (size_t at = 0; at + kOscRecordBytes <= bytes.size(); at += kOscRecordBytes) {
    const OscRecord r = decodeOscRecord(bytes.data() + at);
    if (!out.empty() && !(r.Dxt2 > out.back().time)) out.clear();  // a new run begins
    out.push_back({r.Dxt2, r.r1});
  }
  return out;
}

std::string spectrumCsv(const Spectrum& s) {
  CsvText csv("freq_hz,amplitude_A,amplitude_dB");
  for (size_t k = 0; k < s.amplitude.size(); ++k)
    csv.row(static_cast<double>(k) * s.binWidth, s.amplitude[k], amperesToDb(s.amplitude[k]));
  return csv.text();
}

}  // namespace kv
