/*
 * Maps knob positions to table indexes, indexes to values and captions, and numbers to display
 * text. Knob conversions rely on integer division, so several neighbouring positions select the
 * same step. The tables are indexed directly by the stored time-base and range indexes, so their
 * row order must stay fixed. Clock texts are made by peeling hours, minutes and seconds off a time
 * in turn, and the parser reads the fields back by fixed position.
 */
#include "timemeter/core/Scales.h"

#include <algorithm>
#include <cmath>

#include "plugin/core/NumberFormat.h"
#include "plugin/core/TextFields.h"

namespace kv {
namespace {

// Seconds per division are the nearest doubles of the decimal values shown.
constexpr TimeBaseRow kTimeBases[kOwnTimeBases] = {
    {5, u"5S", 0.1},          {2, u"2S", 0.1},          {1, u"1S", 0.1},
    {0.5, u"500mS", 0.01},    {0.2, u"200mS", 0.01},    {0.1, u"100mS", 0.01},
    {0.05, u"50mS", 1e-3},    {0.02, u"20mS", 1e-3},    {0.01, u"10mS", 1e-3},
    {0.005, u"5mS", 1e-4},    {0.002, u"2mS", 1e-4},    {0.001, u"1mS", 1e-4},
    {5e-4, u"500\u00B5S", 1e-5}, {2e-4, u"200\u00B5S", 1e-5}, {1e-4, u"100\u00B5S", 1e-5},
    {5e-5, u"50\u00B5S", 1e-6},  {2e-5, u"20\u00B5S", 1e-6},  {1e-5, u"10\u00B5S", 1e-6},
    {5e-6, u"5\u00B5S", 1e-7},   {2e-6, u"2\u00B5S", 1e-7},   {1e-6, u"1\u00B5S", 1e-7},
    {5e-7, u"500nS", 1e-8},   {2e-7, u"200nS", 1e-8},   {1e-7, u"100nS", 1e-8},
    {5e-8, u"50nS", 1e-9},    {2e-8, u"20nS", 1e-9},
};

// The divided caption names the same range after division by kDivider: 5 A becomes 5 nA.
struct RangeRow {
  double amperesPerDivision;
  std::u16string_view caption;
  std::u16string_view dividedCaption;  // the last two are four units and end in "f"
};

constexpr RangeRow kRanges[kCurrentRanges] = {
    {5, u"5 A", u"5nA"},          {1, u"1 A", u"1nA"},
    {0.5, u".5 A", u".5nA"},      {0.1, u".1 A", u".1nA"},
    {0.05, u"50mA", u"50pA"},     {0.01, u"10mA", u"10pA"},
    {0.005, u"5mA", u"5pA"},      {0.001, u"1mA", u"1pA"},
    {5e-4, u".5mA", u".5pA"},     {1e-4, u".1mA", u".1pA"},
    {5e-5, u"50\u00B5A", u"50fA"}, {1e-5, u"10\u00B5A", u"10fA"},
    {5e-6, u"5\u00B5A", u"5fA"},   {1e-6, u"1\u00B5A", u"1fA"},
    {5e-7, u".5\u00B5A", u".5fA"}, {1e-7, u".1\u00B5A", u".1fA"},
    {5e-8, u"50nA", u".05f"},     {1e-8, u"10nA", u".01f"},
};

// Pads with leading zeros only; a number already wider than `width` is not cut.
std::u16string digits(int64_t v, int width) {
  std::u16string s = decimal(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), u'0');
  return s;
}

// ⌊x⌋ as an integer in 0 … limit − 1: guards the parts of a clock text against the last
// bit of rounding in the subtractions, which could otherwise give −1 or the limit itself.
int32_t part(double x, int32_t limit) {
  const double f = std::floor(x);
  // Written as a negation so that NaN also gives 0 instead of reaching the integer cast.
  if (!(f >= 0)) return 0;
  if (f >= limit) return limit - 1;
  return static_cast<int32_t>(f);
}

}  // namespace

const TimeBaseRow* timeBaseRow(int32_t IDt) {
  if (IDt < 0 || IDt >= kOwnTimeBases) return nullptr;
  return &kTimeBases[IDt];
}

std::optional<std::u16string_view> timeBaseCaption(double secondsPerDivision) {
  // The tolerances keep the rows apart, so the first match is the only one: 0.0102 is 0.0002 from
  // 0.01 and gives "10mS". NaN fails every comparison.
  for (const TimeBaseRow& row : kTimeBases)
    if (std::fabs(secondsPerDivision - row.secondsPerDivision) <= row.tolerance) return row.caption;
  return std::nullopt;
}

std::optional<TimeBaseChoice> timeBaseOfKnob(int32_t position, int32_t currentIDt) {
  if (position == 0) return TimeBaseChoice{kExternalTimeBase, true};
  // Positions 1 to 3 give row 0, 4 to 7 row 1, and 100 gives row 25.
  const int32_t q = position / 4;
  if (q == currentIDt) return std::nullopt;
  return TimeBaseChoice{std::min(q, kOwnTimeBases - 1), false};
}

int32_t knobOfTimeBase(int32_t IDt) { return IDt == kExternalTimeBase ? 0 : IDt * 4; }

// For a table index Dy is reloaded before the division, so repeated calls give the same result.
// For another index the caller's Dy is divided again on each call with the divider.
void CalDy1(int32_t IDy, bool Divi, double& Dy, char16_t (&sCh)[kRangeCaptionUnits]) {
  const bool inTable = IDy >= 0 && IDy < kCurrentRanges;
  if (inTable) {
    Dy = kRanges[IDy].amperesPerDivision;
    setFieldText(sCh, kRangeCaptionUnits - 1, kRanges[IDy].caption);
    // The text gets at most 30 of the 31 units; the last is kept zero so that a full-length
    // caption still ends.
    sCh[kRangeCaptionUnits - 1] = 0;
  }
  if (Divi) {
    Dy /= kDivider;
    if (inTable) setFieldText(sCh, kRangeCaptionUnits - 1, kRanges[IDy].dividedCaption);
  }
}

// Position 85 already reaches the last range; 100 / 5 = 20 is clamped to 17.
int32_t rangeOfKnob(int32_t position) { return std::clamp(position / 5, 0, kCurrentRanges - 1); }

// The inner division comes first, so the line moves in whole steps of 30 rows: position 55 gives
// 300 − 150 = 150.
int32_t zeroLineOfKnob(int32_t position) { return std::max(300 - (position / 10) * 30, 0); }

int32_t knobOfZeroLine(int32_t row) { return (row / 30) * 10; }

// Rows count downwards, so a line above the centre gives a positive current: 0.5 A per division at
// row 120 gives 0.5 · 30 / 30 = 0.5 A.
double zeroLineCurrent(double Dy1, int32_t Ipos1) { return Dy1 * (kCentreRow - Ipos1) / 30; }

// The magnitude picks the prefix and the sign stays in the number. For 0.0005 the first product,
// 0.5, is too small; the second, 500, gives "500.000µ".
std::u16string mun(double r, char16_t separator) {
  static constexpr char16_t kPrefixes[] = {u'm', u'\u00B5', u'n', u'p', u'f'};
  if (std::fabs(r) > 0.9) return formatFixed(r, 3, 3, separator);
  double v = r;
  for (char16_t prefix : kPrefixes) {
    v *= 1000;  // each step scales the previous product, not r itself
    if (std::fabs(v) > 0.9) return formatFixed(v, 3, 3, separator) + prefix;
  }
  // Reached by zero and by magnitudes too small for the last prefix; v has been scaled by all five
  // steps.
  return formatFixed(v, 1, 5, separator) + u'f';
}

std::u16string fixedTimeOfDay(int32_t H, int32_t M, int32_t S, int32_t) {
  return digits(H, 2) + u':' + digits(M, 2) + u':' + digits(S, 2);
}

// Each part is taken from what the larger ones left: 3725.25 gives hour 1, minute 2, second 5 and
// remainder 0.25, hence "01:02:05:250000" in the fixed format.
std::u16string MmSs(double T0, const TimeOfDayFormat& timeOfDay) {
  if (!(T0 >= 0) || std::isinf(T0)) T0 = 0;
  // Kept as a double, because a very long time can have more hours than an int32_t holds; the cast
  // below happens only under 24.
  const double hours = std::floor(T0 / 3600);
  double T1 = T0 - 3600 * hours;
  const int32_t M = part(T1 / 60, 60);
  T1 = T1 - 60.0 * M;
  const int32_t S = part(T1, 60);
  T1 = T1 - S;
  const int32_t Ms = part(1000 * T1, 1000);
  // Taken from the remainder of the seconds, not from Ms, so these six digits include the
  // milliseconds.
  const int32_t Mi = part(1e6 * T1, 1000000);
  std::u16string clock;
  if (hours < 24) {
    const auto H = static_cast<int32_t>(hours);
    clock = timeOfDay ? timeOfDay(H, M, S, Ms) : fixedTimeOfDay(H, M, S, Ms);
  } else {
    // Beyond a day: the hours as a whole number of any size, then minutes and seconds.
    clock = formatFixed(hours, 2, 0) + u':' + digits(M, 2) + u':' + digits(S, 2);
  }
  return clock + u':' + digits(Mi, 6);
}

// Fields are found by position alone: the separators are not examined and units after the
// fifteenth are ignored. "01:02:05:250000" gives 3600 + 120 + 5 + 0.25 = 3725.25.
std::optional<double> FMmSs(std::u16string_view S) {
  if (S.size() < 15) return std::nullopt;
  auto field = [&](size_t from, size_t count, int64_t& out) {
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (S[i] < u'0' || S[i] > u'9') return false;
      out = out * 10 + (S[i] - u'0');
    }
    return true;
  };
  int64_t h, m, s, u;
  if (!field(0, 2, h) || !field(3, 2, m) || !field(6, 2, s) || !field(9, 6, u)) return std::nullopt;
  return 3600.0 * h + 60.0 * m + s + u / 1e6;
}

}  // namespace kv
