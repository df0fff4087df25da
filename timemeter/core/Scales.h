// Scales and texts of the meter windows: the time-base table and its reverse lookup, the
// current-range table (CalDy1, shared with the frequency-response window), the knob
// positions of the time-domain window as table indexes, the engineering notation of a
// current (mun) and the clock text of a simulated time (MmSs) with its parser (FMmSs).
// Pure functions of their inputs; the locale comes in as parameters. Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// ---- Time base --------------------------------------------------------------------------

inline constexpr int32_t kOwnTimeBases = 26;      // rows 0 … 25
inline constexpr int32_t kExternalTimeBase = 26;  // the knob's position 0
inline constexpr int32_t kOffText = 168;          // caption of the external position

struct TimeBaseRow {
  double secondsPerDivision;
  std::u16string_view caption;
  double tolerance;  // of the reverse lookup; below half the gap to the neighbours
};

// Row IDt of the own time bases; nullptr for 26 (external) and any other index.
const TimeBaseRow* timeBaseRow(int32_t IDt);

// Reverse lookup: the caption of the row whose time per division lies within its
// tolerance of `secondsPerDivision`; nothing when no row matches (NaN included).
std::optional<std::u16string_view> timeBaseCaption(double secondsPerDivision);

// What a position of the time-base knob (0 … 100) selects, given the index in force.
// Position 0 is the external time base; otherwise position div 4, at most 25. Nothing when
// the position selects the index already in force (the knob then changes nothing, not even
// the external flag): position 0 always selects, so that BoolT is set again.
struct TimeBaseChoice {
  int32_t IDt;
  bool external;  // BoolT
};
std::optional<TimeBaseChoice> timeBaseOfKnob(int32_t position, int32_t currentIDt);

// Knob position that shows time-base index IDt (IDt × 4, 0 for the external position).
int32_t knobOfTimeBase(int32_t IDt);

// ---- Current range ----------------------------------------------------------------------

inline constexpr int32_t kCurrentRanges = 18;  // IDy 0 … 17
inline constexpr int kRangeCaptionUnits = 31;  // sCh, zero-terminated
inline constexpr double kDivider = 1e9;

// CalDy1: for IDy 0 … 17 writes the amperes per division and the caption of that range;
// then, with the divider, divides Dy by 10⁹ and (again only for 0 … 17) takes the divider's
// caption. An index outside 0 … 17 leaves both as they are except for the division.
void CalDy1(int32_t IDy, bool Divi, double& Dy, char16_t (&sCh)[kRangeCaptionUnits]);

// Range index of a position of the range knob: position div 5, clamped to 0 … 17.
int32_t rangeOfKnob(int32_t position);

// ---- Vertical position ------------------------------------------------------------------

inline constexpr int32_t kCentreRow = 150;

// Pixel row of the zero line for a position of the position knob: 300 − (p div 10) × 30,
// at least 0 (position 100 gives row 0).
int32_t zeroLineOfKnob(int32_t position);

// Knob position that puts the zero line at `row` (row div 30 × 10, as the reset button
// uses it: row 150 gives 50).
int32_t knobOfZeroLine(int32_t row);

// The current that the zero-line offset stands for: Dy1 × (150 − Ipos1) / 30.
double zeroLineCurrent(double Dy1, int32_t Ipos1);

// ---- Texts ------------------------------------------------------------------------------

// Engineering notation of a current: "000.000" with the prefix m, µ, n, p or f of the first
// of r, r·10³, … r·10¹⁵ whose magnitude exceeds 0.9, else r·10¹⁵ as "0.00000" and "f".
// `separator` is the locale's decimal separator. Without the unit (callers append "A").
std::u16string mun(double r, char16_t separator = u'.');

// Writes hours, minutes and seconds (with milliseconds) as a time of day in the user's
// long time format; the windows pass the locale's formatter, tests a fixed one.
using TimeOfDayFormat = std::function<std::u16string(int32_t H, int32_t M, int32_t S, int32_t Ms)>;

// "HH:mm:ss": the long time format of most locales, used when no formatter is given.
std::u16string fixedTimeOfDay(int32_t H, int32_t M, int32_t S, int32_t Ms);

// Clock text of a simulated time T0 in seconds: H:M:S in the long time format, ":" and the
// microseconds in six digits, every part truncated as computed in double precision.
// A time of 24 hours or more is no time of day: its hours keep counting in a 24-hour form
// ("25:00:00:000000", as FMmSs reads it back) whatever the locale's format. A negative or
// non-finite time, which only a damaged recording can hold, shows as 0.
std::u16string MmSs(double T0, const TimeOfDayFormat& timeOfDay = fixedTimeOfDay);

// Seconds of a clock text hh:mm:ss:uuuuuu (3600·h + 60·m + s + u/10⁶); nothing when the
// text is shorter or any of its twelve digit positions is not a digit (the masked edit
// that supplies it always gives digits).
std::optional<double> FMmSs(std::u16string_view S);

}  // namespace kv
