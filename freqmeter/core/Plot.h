// Response plot of the frequency-response meter: one point of a sweep drawn as two short
// segments (phase below the zero line in red, amplitude above it in white) and kept in the
// point records, and the cursor read-out of a kept point. The window's 0x400 handler and
// its mouse-move handler call these on the window's thread. Portable.
//
// Each point takes 3 columns, so the 120 points of a sweep fill columns 0 to 359. The
// amplitude band is 30 rows per division of Dy1 amperes above the zero line Ipos1; the
// phase band 2.4 degrees per row below it (+180° on the zero line, −180° 150 rows lower).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/core/LineCanvas.h"

namespace kv {

// The plot draws on the framework's line canvas, as the time-domain trace does.
using PlotCanvas = ui::LineCanvas;
using ui::kPenRed;
using ui::kPenWhite;

inline constexpr int32_t kPlotPoints = 120;
inline constexpr int32_t kColumnsPerPoint = 3;

// One point record: 32-bit floats in this order.
struct ValFreqPoint {
  float amplitude;  // magnitude of the current, amperes (before any log display)
  float frequency;  // nominal frequency of the point, hertz
  float phase;      // degrees, −180 < phase ≤ 180
};
static_assert(sizeof(ValFreqPoint) == 12);

using ValFreqArray = std::array<ValFreqPoint, kPlotPoints>;

// Phase of x + iy in degrees, in (−180, 180]; +90 for 0 + 0i, +180 for a negative real.
// NaN when x or y is NaN. A result that rounding pushes onto −180 exactly (a negative real
// part with a vanishing negative imaginary part) is returned as the equal angle +180.
double phase(double x, double y);

enum class FrequencyAxis { Logarithmic, Linear };  // the `Lineaire` switch
enum class AmplitudeScale { Linear, Logarithmic }; // the `log1` switch

struct PlotSettings {
  int32_t Ipos1 = 150;  // row of the amplitude zero line
  double Dy1 = 5.0;     // amperes per division
  double Fq = 1000.0;   // upper bound of the frequency range, Hz
  int32_t iHaut = 3;    // decades of the frequency range
  FrequencyAxis axis = FrequencyAxis::Logarithmic;
  AmplitudeScale scale = AmplitudeScale::Linear;
};

// Rows a point was drawn on, after clamping to their bands.
struct PlotRows {
  int32_t phaseRow;
  int32_t amplitudeRow;
};

// Plot state of one window: the column of the next point, the previous rows, the points.
// `ValFreq` is zeroed at construction and never cleared: a sweep overwrites it point by
// point, so after a sweep stopped early the later records still hold the previous sweep.
struct ResponsePlot {
  int32_t i1 = 0;   // column of the next point
  int32_t Ir2 = 0;  // row of the previous phase point
  int32_t Ij2 = 0;  // row of the previous amplitude point
  ValFreqArray ValFreq{};

  // Power-on: the next point clears the screen and starts at the left edge.
  void restart() { i1 = 0; }

  // Draws and stores the point of current re + i·im. The first point of a sweep clears the
  // screen and is a horizontal segment from column 0. A current that is not finite is
  // drawn on the fallback rows (middle of the phase band, zero line) and stored as
  // amplitude 0 and phase 0, so that the read-out shows no NaN; any stored value that a
  // 32-bit float cannot hold is stored as 0. An amplitude whose row lies beyond 32 bits is
  // drawn on the top edge. Returns nullopt, drawing and storing
  // nothing, when the sweep already has its 120 points.
  std::optional<PlotRows> addPoint(float re, float im, const PlotSettings& settings, PlotCanvas& canvas);
};

// Nominal frequency of point `index` (0..119): linear index·(Fq − 1)/120 + 1, else
// 10^(index·iHaut / 120) with the product taken as an integer.
double pointFrequency(int32_t index, FrequencyAxis axis, double Fq, int32_t iHaut);

// Amplitude in engineering notation without the unit: "##0.000" followed by " ", "m",
// "µ", "n", "p" or "f"; below 0.9 fA "0.00000" and "f".
std::u16string Num(double value, char16_t separator = u'.');

// Frequency in engineering notation without the unit: "##0.000" followed by " ", "K",
// "M", "G" or "T"; from 1000 THz on an integer and "T".
std::u16string NumFre(double value, char16_t separator = u'.');

struct CursorTexts {
  std::u16string Amp;  // e.g. "12.300mA"
  std::u16string Fre;  // e.g. "9.325 hz"
  std::u16string Ang;  // e.g. "-90.0°"
};

// Read-out for the mouse at column X of the screen image: the point X div 3 (truncated
// towards zero, so X = −2 still reads point 0); nullopt outside points 0..119, when the
// labels keep their texts.
std::optional<CursorTexts> cursorReadOut(const ValFreqArray& points, int32_t X, char16_t separator = u'.');

}  // namespace kv
