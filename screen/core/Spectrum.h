// The amplitude spectrum of a current sampled in time: the points brought onto one time
// step (resampled when they come from more than one time base), a window function, the
// FFT, the peaks with their frequency and amplitude refined between the bins, the DC
// value and the total harmonic distortion. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kv {

struct TimeSample {
  double time;   // seconds
  double value;  // amperes
};

// Samples on one step: value i at start + i·step.
struct UniformSeries {
  double start = 0, step = 0;
  std::vector<double> values;
};

// Why points cannot make a spectrum.
enum class SeriesProblem {
  None,
  TooFewPoints,      // fewer than kMinSpectrumPoints
  TimeNotIncreasing, // a time repeats or goes back (two runs in one recording)
  StepsTooDifferent, // the finest step would need more than kMaxResampleFactor × the limit
};

inline constexpr size_t kMinSpectrumPoints = 8;
inline constexpr size_t kMaxResampleFactor = 64;

struct SeriesResult {
  UniformSeries series;
  SeriesProblem problem = SeriesProblem::None;
  bool resampled = false;  // the points had more than one step
  size_t averaged = 1;     // samples averaged into one to stay within the limit
};

// The points (in time order) on one step. Points of one step are taken as they are; points
// of several steps are interpolated linearly onto the finest step. More samples than
// `maxSamples` are reduced by averaging blocks of consecutive samples (a box filter, so
// that what is above the new Nyquist frequency is damped rather than folded back in full).
SeriesResult uniformSeries(std::span<const TimeSample> points, size_t maxSamples);

enum class SpectrumWindow { Hann, FlatTop, Rectangular };

struct SpectrumPeak {
  double frequency;  // hertz
  double amplitude;  // amperes, of the sine
};

struct Spectrum {
  double binWidth = 0;            // hertz between the entries of `amplitude`
  std::vector<double> amplitude;  // entry k at k·binWidth: the sine amplitude there (k = 0: DC)
  double dc = 0;                  // the weighted mean, amperes
  std::vector<SpectrumPeak> peaks;  // largest first, DC excluded
  std::optional<double> thd;      // ratio (not %), the largest peak as fundamental
  // The largest component lies within DC's lobe (too few of its periods in the samples):
  // it cannot be told from DC, so there is no THD.
  bool fundamentalInDcLobe = false;
  size_t samples = 0;
};

inline constexpr size_t kSpectrumPeaks = 10;

// The spectrum of `s` (at least kMinSpectrumPoints samples). The FFT length is the next
// 2-3-5-smooth number of samples (zero-padded), so any count stays fast. A peak is a local
// maximum of the amplitude outside the DC lobe, at least 80 dB under the largest value
// above nothing; its frequency and amplitude are where the windowed transform is largest
// near it, so a sine between two bins reads its true amplitude with every window. The THD
// is left out when what lies within DC's lobe, DC taken away, is larger than every peak.
Spectrum computeSpectrum(const UniformSeries& s, SpectrumWindow window, size_t maxPeaks = kSpectrumPeaks);

// Amplitude in dB relative to 1 A; −400 for 0.
double amperesToDb(double amperes);

// Ticks of a linear axis over [lo, hi]: the multiples of 1, 2 or 5 × 10^k there, the
// finest step that gives at most `most` of them.
std::vector<double> linearTicks(double lo, double hi, int most);

// The last run of a recording: the records after the last point whose time goes back
// (a recording keeps every run appended; a new run starts again from its first column).
// `bytes` holds whole 20-byte records (a trailing fragment is left out).
std::vector<TimeSample> lastRunOfRecording(std::span<const uint8_t> bytes);

// spectrum.csv: freq_hz,amplitude_A,amplitude_dB, one row per entry.
std::string spectrumCsv(const Spectrum& s);

}  // namespace kv
