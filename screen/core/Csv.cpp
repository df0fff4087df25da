/*
 * Formats doubles and floats as CSV text and starts a table with its header line, which
 * CsvText::row then extends.
 */
#include "screen/core/Csv.h"

#include <charconv>
#include <cmath>

namespace kv {

namespace {

template <class F>
void appendNumber(std::string& out, F v) {
  if (std::isnan(v)) { out += "nan"; return; }
  if (std::isinf(v)) { out += v < 0 ? "-inf" : "inf"; return; }
  char buf[64];
  // Shortest round-trip form; to_chars never uses the locale.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

void appendCsvNumber(std::string& out, double v) { appendNumber(out, v); }
// Widening to double first would print 0.1f as 0.10000000149011612 instead of 0.1.
void appendCsvNumber(std::string& out, float v) { appendNumber(out, v); }

CsvText::CsvText(std::string_view header) {
  text_ = header;
  text_ += kCsvLineEnd;
}

}  // namespace kv
