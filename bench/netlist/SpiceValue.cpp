#include "bench/netlist/SpiceValue.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kv::netlist {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}

// Scale of the suffix at the start of `rest`; 1 when `rest` starts with no suffix. The
// three-letter suffixes are tried first: "meg" is not milli, "mil" is 25.4 µm.
double suffixScale(std::string_view rest) {
  if (startsWithNoCase(rest, "meg")) return 1e6;
  if (startsWithNoCase(rest, "mil")) return 25.4e-6;
  if (rest.empty()) return 1.0;
  switch (lower(rest[0])) {
    case 'f': return 1e-15;
    case 'p': return 1e-12;
    case 'n': return 1e-9;
    case 'u': return 1e-6;
    case 'm': return 1e-3;
    case 'k': return 1e3;
    case 'g': return 1e9;
    case 't': return 1e12;
    default: return 1.0;
  }
}

}  // namespace

bool parseSpiceValue(std::string_view token, double& out) {
  std::size_t i = 0;
  const std::size_t n = token.size();
  if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && isDigit(token[i])) { ++i; ++digits; }
  if (i < n && token[i] == '.') {
    ++i;
    while (i < n && isDigit(token[i])) { ++i; ++digits; }
  }
  if (digits == 0) return false;
  // An exponent only when digits follow the 'e' (with an optional sign); otherwise the
  // letters are unit letters, as in "5e" or "3eV".
  if (i < n && lower(token[i]) == 'e') {
    std::size_t j = i + 1;
    if (j < n && (token[j] == '+' || token[j] == '-')) ++j;
    if (j < n && isDigit(token[j])) {
      while (j < n && isDigit(token[j])) ++j;
      i = j;
    }
  }
  const std::string number(token.substr(0, i));
  const std::string_view rest = token.substr(i);
  for (char c : rest)
    if (!isLetter(c)) return false;
  const double v = std::strtod(number.c_str(), nullptr) * suffixScale(rest);
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace kv::netlist
