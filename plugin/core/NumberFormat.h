// Fixed-point number patterns of the meters' read-outs ("000.000", "##0.000", "0.00000",
// "#0.0", "######0"): at least `minInt` integer digits (zero-padded), exactly `decimals`
// decimals, rounded half away from zero on the value's shortest round-trip decimal form
// (so that 0.0625 gives 0.063, as a person reading the value expects), a leading minus
// for negative values that do not round to zero, and the locale's decimal separator.
// Portable.
#pragma once

#include <string>

namespace kv {

std::u16string formatFixed(double value, int minInt, int decimals, char16_t separator = u'.');

}  // namespace kv
