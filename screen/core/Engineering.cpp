#include "screen/core/Engineering.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kv {

namespace {

const char16_t* prefixOf(int exponent) {
  switch (exponent) {
    case -15: return u"f";
    case -12: return u"p";
    case -9: return u"n";
    case -6: return u"\u00B5";
    case -3: return u"m";
    case 3: return u"k";
    case 6: return u"M";
    case 9: return u"G";
    case 12: return u"T";
    default: return u"";
  }
}

std::u16string widen(const char* s, char16_t separator) {
  std::u16string r;
  for (; *s; ++s) r += *s == '.' ? separator : static_cast<char16_t>(*s);
  return r;
}

// Four significant digits of a mantissa 1 ≤ |m| < 1000. The decimals are those of the
// rounded value: 9.99999 rounds to 10.00, not to 10.000.
void fourDigits(double m, char (&buf)[64]) {
  int decimals = std::fabs(m) >= 100 ? 1 : std::fabs(m) >= 10 ? 2 : 3;
  std::snprintf(buf, sizeof buf, "%.*f", decimals, m);
  const double shown = std::fabs(std::strtod(buf, nullptr));
  if (decimals > 1 && shown >= (decimals == 3 ? 10 : 100)) std::snprintf(buf, sizeof buf, "%.*f", decimals - 1, m);
}

}  // namespace

std::u16string engineering(double v, std::u16string_view unit, char16_t separator) {
  const std::u16string u(unit);
  if (std::isnan(v)) return u"NaN " + u;
  if (std::isinf(v)) return (v < 0 ? u"-INF " : u"INF ") + u;
  if (v == 0) return u"0 " + u;
  char buf[64];
  const double a = std::fabs(v);
  if (a >= 999.95e12 || a < 1e-15) {  // beyond the prefixes: a decimal exponent
    std::snprintf(buf, sizeof buf, "%.3E", v);
    std::string s = buf;  // "1.000E+30" → "1.000E30", "1.000E-18" kept
    if (const size_t at = s.find("E+"); at != std::string::npos) s.erase(at + 1, 1);
    if (const size_t at = s.find("E-0"); at != std::string::npos) s.erase(at + 2, 1);
    if (const size_t at = s.find("E0"); at != std::string::npos) s.erase(at + 1, 1);
    return widen(s.c_str(), separator) + u" " + u;
  }
  int exponent = static_cast<int>(std::floor(std::log10(a) / 3.0)) * 3;
  if (exponent < -15) exponent = -15;
  fourDigits(v / std::pow(10.0, exponent), buf);
  if (std::fabs(std::strtod(buf, nullptr)) >= 1000) {  // 999.96 m rounds to 1.000 (no prefix)
    exponent += 3;
    fourDigits(v / std::pow(10.0, exponent), buf);
  }
  return widen(buf, separator) + u" " + prefixOf(exponent) + u;
}

std::string engineeringUtf8(double v, std::string_view unit) {
  const std::u16string w = engineering(v, std::u16string(unit.begin(), unit.end()));
  std::string s;
  for (char16_t c : w) {
    if (c < 0x80) {
      s.push_back(static_cast<char>(c));
    } else {  // the micro sign: the only unit above ASCII that the prefixes add
      s.push_back(static_cast<char>(0xC0 | (c >> 6)));
      s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return s;
}

}  // namespace kv
