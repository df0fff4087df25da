#include "screen/core/MarkerReadings.h"

#include <cstdio>

#include "screen/core/Engineering.h"

namespace kv {

namespace {

std::u16string degrees(double v, char16_t separator) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::u16string s;
  for (const char* c = buf; *c; ++c) s += *c == '.' ? separator : static_cast<char16_t>(*c);
  return s + u"\u00B0";
}

}  // namespace

std::u16string markerReadingsText(const std::optional<MarkerReading>& a, const std::optional<MarkerReading>& b,
                                  MarkerAxis axis, char16_t separator) {
  const bool time = axis == MarkerAxis::Time;
  const std::u16string_view unit = time ? u"s" : u"Hz";
  std::u16string s;
  for (const auto& [name, m] : {std::pair{u"A", &a}, std::pair{u"B", &b}}) {
    if (!*m) continue;
    s += std::u16string(name) + (time ? u": t = " : u": f = ") + engineering((*m)->at, unit, separator) + u", I = " +
         engineering((*m)->current, u"A", separator);
    if ((*m)->phase) s += u", phase = " + degrees(*(*m)->phase, separator);
    s += u"\r\n";
  }
  if (a && b) {
    const double d = b->at - a->at;
    s += (time ? u"\u0394T = " : u"\u0394f = ") + engineering(d, unit, separator) + u"\r\n";
    s += u"\u0394I = " + engineering(b->current - a->current, u"A", separator) + u"\r\n";
    if (time && d != 0) s += u"1/\u0394T = " + engineering(1 / d, u"Hz", separator) + u"\r\n";
  }
  return s;
}

}  // namespace kv
