// What the frequency-response meter's screen tools say about the points of the last sweep
// that are on the screen (the first `count` point records): the peak amplitude with its
// frequency and the −3 dB points, the markers (a marker names a point index), their text
// and the CSV of the points. Portable.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "freqmeter/core/Plot.h"
#include "screen/core/Overlay.h"
#include "screen/core/ScaleLabels.h"

namespace kv {

// Points of the plot on the screen: those drawn since the sweep began (i1 / 3, at most 120).
size_t plottedPoints(int32_t i1);

struct FreqMeasurements {
  size_t peakIndex;      // the largest point
  double peakAmplitude;  // amperes, of that point
  // Hertz: the top of the parabola through the largest point and its neighbours in dB
  // over log frequency (the point's own frequency at an edge of the screen).
  double peakFrequency;
  // Where the amplitude crosses peak − 3.01 dB below and above the peak, interpolated
  // between the two points around the crossing linearly in dB over log frequency (the
  // response's own form near a corner, which linear amplitude is not); none when the
  // amplitude stays above it on that side of the screen.
  std::optional<double> lowerMinus3dB, upperMinus3dB;
  std::optional<double> bandwidth;  // upper − lower when both exist
  std::optional<double> quality;    // peakFrequency / bandwidth
  std::optional<double> groupDelay; // seconds, at the largest point (groupDelays)
};

// Nothing when there is no point or every amplitude is 0.
std::optional<FreqMeasurements> measureFreq(std::span<const ValFreqPoint> points);

// The group delay −dφ/dω of each point, in seconds: the phase unwrapped first (a step of
// more than 180° between neighbours is a wrap at ±180°, not a turn of the response), then
// differentiated by the five-point formula for unequal steps (one-sided at the ends) over
// ln ω on the logarithmic axis, over ω on the linear one. NaN for a point whose amplitude is 0 (no phase) or whose frequency is not
// positive, and for every point of a sweep of fewer than two.
std::vector<double> groupDelays(std::span<const ValFreqPoint> points);

struct FreqMeasureLabels {
  std::u16string peak, peakFrequency, lower3dB, upper3dB, bandwidth, notOnScreen;
  std::u16string quality, groupDelay;
};

// One line per measurement, "caption: value", ended by CR LF; `none` alone without a peak.
std::u16string freqMeasureText(const std::optional<FreqMeasurements>& m, const FreqMeasureLabels& labels,
                               const std::u16string& none, char16_t separator = u'.');

// Markers A and B on point indexes.
struct PlotMarkers {
  std::array<std::optional<int32_t>, 2> index{};
  // Marker on the point under column X (X div 3 as the cursor read-out takes it) when that
  // point is on the screen; false, leaving it, otherwise.
  bool set(int32_t which, int32_t X, size_t onScreen);
  // Marker on the point on the screen whose frequency is nearest to `hertz` (nearest in
  // ratio, as the logarithmic axis shows them; the lower on a tie); false without points
  // or for a frequency that is not positive.
  bool setAtFrequency(int32_t which, double hertz, std::span<const ValFreqPoint> onScreen);
  void clear() { index.fill(std::nullopt); }
  bool any() const { return index[0] || index[1]; }
  // Column of the marker's line: the middle of its point's three columns.
  static int32_t column(int32_t pointIndex) { return pointIndex * kColumnsPerPoint + 1; }
};

// The markers' text: each marked point's frequency, amplitude, phase and group delay, and
// with both Δf and ΔI (B − A); then, when `cursor` names a point on the screen, that
// point's frequency and group delay. Empty without markers. Lines separated by CR LF.
std::u16string freqMarkerText(std::span<const ValFreqPoint> points, const PlotMarkers& markers,
                              char16_t separator = u'.', std::optional<size_t> cursor = std::nullopt);

// A time in seconds in the screen tools' engineering notation ("1.592 ms"); "—" for NaN.
std::u16string secondsText(double seconds, char16_t separator = u'.');

// The held traces of the response plot, drawn as the plot draws its points (the phase and
// amplitude rows of each point, clamped to their bands; point i a segment from column 3·i
// to 3·i + 3) with the zero line, range and logarithmic display in force.
struct PlotReferenceLines {
  std::vector<Polyline> amplitude, phase;
};
PlotReferenceLines freqReferenceLines(std::span<const ValFreqPoint> points, const PlotSettings& settings);

// The scale labels of the response plot: the frequency of each decade (logarithmic axis)
// or of every 20 points (linear) along the bottom, the amplitude of each division above
// the zero line along the left edge and the phase of each division below it along the
// right edge, with the zero line, range, logarithmic display and frequency range in force.
std::vector<ScaleLabel> freqScaleLabels(const PlotSettings& settings, char16_t separator = u'.');

// freq_hz,amplitude_A,phase_deg,group_delay_s rows of the points (the group delay empty
// where it is not defined).
std::string freqCsv(std::span<const ValFreqPoint> points);

}  // namespace kv
