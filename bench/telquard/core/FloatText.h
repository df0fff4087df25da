// The number format of the solver library's FloatToStrElc: the general format with 15
// significant digits, fixed notation for decimal exponents −5 … 14 and scientific
// notation outside them, no trailing zeros, "E" and a bare exponent ("25", "-0.5",
// "1.5E-9", "1E20"); "0" for both zeros, "NAN", "INF" and "-INF". Portable.
#pragma once

#include <string>

namespace kv::bench {

std::u16string floatToText(double value);

}  // namespace kv::bench
