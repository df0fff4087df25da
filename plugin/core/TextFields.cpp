/*
 * Converts between fixed fields, caller buffers and strings. Name comparison chains the field
 * reader and the ASCII lowering, and number formatting goes through the ASCII widening.
 */
#include "plugin/core/TextFields.h"

#include <algorithm>
#include <limits>

namespace kv {

std::u16string fieldText(const char16_t* field, int units) {
  std::u16string s;
  for (int i = 0; i < units && field[i] != 0; ++i) s.push_back(field[i]);
  return s;
}

void setFieldText(char16_t* field, int units, std::u16string_view text) {
  // A text that fills the field leaves no 0 unit at its end, so readers must pass the field length
  // as well.
  for (int i = 0; i < units; ++i) field[i] = i < static_cast<int>(text.size()) ? text[i] : u'\0';
}

void copyZeroTerminated(char16_t* buffer, int64_t capacity, std::u16string_view text) {
  if (buffer == nullptr || capacity < 1) return;
  // One unit is kept back for the terminator: capacity 4 and "abcdef" store "abc" and a 0.
  const int64_t n = std::min<int64_t>(capacity - 1, static_cast<int64_t>(text.size()));
  for (int64_t i = 0; i < n; ++i) buffer[i] = text[static_cast<std::size_t>(i)];
  buffer[n] = u'\0';
}

std::u16string lowerAscii(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return r;
}

bool fieldIsName(const char16_t* field, int units, std::u16string_view lowerName) {
  // Only the field is lowered; a name passed with capitals would never match.
  return lowerAscii(fieldText(field, units)) == lowerName;
}

std::u16string toU16(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string decimal(int64_t v) {
  std::string s = std::to_string(v);
  return toU16(s);
}

std::string narrow(std::u16string_view s) {
  std::string r;
  for (char16_t c : s) r.push_back(c < 128 ? static_cast<char>(c) : '?');
  return r;
}

bool parseInt32(std::u16string_view s, int32_t& out) {
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == u'-' || s[0] == u'+') { neg = s[0] == u'-'; i = 1; }
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    v = v * 10 + (s[i] - u'0');
    // Checking after each digit keeps v far from 64-bit overflow. The extra 1 lets 2147483648
    // through, since with a minus it is a valid minimum.
    if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
  }
  if (neg) v = -v;
  // Rejects 2147483648 without a minus; out is untouched on every failure.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace kv
