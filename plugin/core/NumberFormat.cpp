#include "plugin/core/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kv {

std::u16string formatFixed(double value, int minInt, int decimals, char16_t separator) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  const bool negative = std::signbit(value);
  // 17 significant digits always round-trip; the digits and the decimal exponent of the
  // value then drive an exact decimal rounding.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.16e", std::fabs(value));
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  const int exp10 = std::atoi(p + 1);  // value = 0.d1d2… × 10^(exp10 + 1)
  // Position of the decimal point within `digits`: after (exp10 + 1) digits.
  int point = exp10 + 1;
  // Pad so that the point lies inside and `decimals` + 1 digits follow it.
  while (point <= 0) { digits.insert(digits.begin(), '0'); ++point; }
  while (static_cast<int>(digits.size()) < point + decimals + 1) digits.push_back('0');
  std::string kept = digits.substr(0, point + decimals);
  const bool roundUp = digits[point + decimals] >= '5';
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    for (; i >= 0; --i) {
      if (kept[i] == '9') { kept[i] = '0'; continue; }
      ++kept[i];
      break;
    }
    if (i < 0) { kept.insert(kept.begin(), '1'); ++point; }
  }
  std::string intPart = kept.substr(0, point);
  std::string frac = kept.substr(point);
  size_t firstNonZero = intPart.find_first_not_of('0');
  intPart = firstNonZero == std::string::npos ? std::string() : intPart.substr(firstNonZero);
  while (static_cast<int>(intPart.size()) < minInt) intPart.insert(intPart.begin(), '0');
  const bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                       frac.find_first_not_of('0') == std::string::npos;
  std::u16string out;
  if (negative && !allZero) out.push_back(u'-');
  for (char c : intPart) out.push_back(static_cast<char16_t>(c));
  if (decimals > 0) {
    out.push_back(separator);
    for (char c : frac) out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

}  // namespace kv
