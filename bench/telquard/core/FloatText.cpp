#include "bench/telquard/core/FloatText.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace kv::bench {

namespace {

// Drops the zeros that end the fraction of a mantissa, and the point if nothing is left.
std::string trimFraction(std::string m) {
  if (m.find('.') == std::string::npos) return m;
  while (!m.empty() && m.back() == '0') m.pop_back();
  if (!m.empty() && m.back() == '.') m.pop_back();
  return m;
}

}  // namespace

std::u16string floatToText(double value) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  if (value == 0) return u"0";
  // Rounded to 15 significant digits first: the exponent is that of the rounded value.
  char sci[64];
  std::snprintf(sci, sizeof sci, "%.14e", value);
  const std::string s(sci);
  const std::size_t e = s.find('e');
  const int exponent = std::stoi(s.substr(e + 1));
  std::string out;
  if (exponent < -5 || exponent >= 15) {
    out = trimFraction(s.substr(0, e)) + "E" + std::to_string(exponent);
  } else {
    char fixed[64];
    std::snprintf(fixed, sizeof fixed, "%.*f", 14 - exponent, value);
    out = trimFraction(fixed);
  }
  return std::u16string(out.begin(), out.end());
}

}  // namespace kv::bench
