// Numbers as SPICE reads them: a decimal or exponent number followed by an optional scale
// suffix (f p n u m k meg g t mil, any case) and unit letters that are ignored, as in
// "10uF", "1kohm", "2.2MEG". Portable.
#pragma once

#include <string_view>

namespace kv::netlist {

// The value of `token`, or false when it is not such a number (no digits, characters
// other than letters after the number, or a result that is not finite). "1F" is 1e-15:
// F is the femto suffix in SPICE, not the farad.
bool parseSpiceValue(std::string_view token, double& out);

}  // namespace kv::netlist
