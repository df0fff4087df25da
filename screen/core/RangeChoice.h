// The current range (and, where the meter lets the trace move, the zero line) that shows
// a set of points as a user who had chosen well would see them: the largest |value| lies
// between one and five divisions from the zero line, on the most sensitive range of the
// meters' table (5 A … 10 nA a division, with the divider 5 nA … 10⁻¹⁷ A) that still holds
// it. Both meters' Auto range command and kvhost's chosen range use this one choice.
// Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kv {

enum class RangeDisplay { Linear, Logarithmic };  // the log switch of the screen
enum class ZeroLineChoice { Keep, Free };         // Free: the zero line may move by divisions

struct RangeChoice {
  int32_t IDy;      // row of the current-range table, 0 … 17
  bool divider;     // the divided ranges (5nA … .01f)
  int32_t zeroRow;  // pixel row of the zero line, a multiple of 30 in 0 … 300 (150: centre)
  bool holds;       // every point lies on the screen, none clamped at an edge
  double peak;      // the largest |value| of the finite values, amperes
};

// The choice for `values` (amperes; values that are not finite are left out) on a screen
// whose zero line is on `zeroRow`, which ZeroLineChoice::Keep leaves there. With the
// logarithmic display the peak lies within five divisions as that display draws it (one
// division linear, then a division a decade). With ZeroLineChoice::Free the zero line
// moves by whole divisions to centre the trace between its lowest and highest point (a
// trace of one sign then uses the whole screen), keeping every point on the screen where
// the range allows. When even 5 A a division cannot hold the peak, the largest range is
// taken and `holds` is false. Nothing when no value is finite and other than 0.
std::optional<RangeChoice> chooseRange(std::span<const double> values, RangeDisplay display, ZeroLineChoice zero,
                                       int32_t zeroRow = 150);

// Amperes per division of a row of the table, divided by 10⁹ with the divider; 0 outside.
double rangeAmperesPerDivision(int32_t IDy, bool divider);

// Knob positions that give a choice: the range knob (IDy × 5) and the time meter's
// position knob (row 300 − 30·k at position 10·k).
inline int32_t rangeKnobPosition(int32_t IDy) { return IDy * 5; }
inline int32_t positionKnobOfRow(int32_t zeroRow) { return (300 - zeroRow) / 3; }

// Height of `value` above the zero line in divisions as the screen draws it on a range of
// `perDivision` amperes.
double displayDivisions(double value, double perDivision, RangeDisplay display);

}  // namespace kv
