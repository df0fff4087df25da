// Engineering notation for what the screen tools report (the measurements, the markers'
// readings, kvhost's texts): four significant digits, an SI prefix and a blank before the
// unit ("4.836 mA", "-12.50 µs", "1.000 kHz"). The meters' own read-outs keep their own
// notations (mun, Num, NumFre). Portable.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// `v` in engineering notation followed by " " and `unit`: prefixes f … T, and beyond them
// a decimal exponent ("1.000E30 A", "2.500E-18 A"); 0 as "0 A"; a value that is not
// finite as "NaN A", "INF A" or "-INF A".
std::u16string engineering(double v, std::u16string_view unit, char16_t separator = u'.');

// The same in UTF-8 for console texts, with an ASCII `unit` (µ comes out as U+00B5).
std::string engineeringUtf8(double v, std::string_view unit);

}  // namespace kv
