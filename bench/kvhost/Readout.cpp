/*
 * Converts label texts, recording bytes, clock fields and journal entries to numbers or plain
 * messages. The functions share no state. The label and clock parsers refuse a text that does not
 * fit as a whole, while readableText returns it unchanged. clockText and parseClock use the same
 * fifteen-character form, down to the microsecond.
 */
#include "bench/kvhost/Readout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv::host {

// With unit "A", "2,5 mA" loses the unit and then the prefix m, and 2.5 times 1e-3 gives 0.0025.
// `out` is written only on success.
bool parseLabel(std::u16string_view text, std::u16string_view unit, double& out) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  if (text.size() < unit.size() || text.substr(text.size() - unit.size()) != unit) return false;
  text.remove_suffix(unit.size());
  double scale = 1.0;
  if (!text.empty()) {
    switch (text.back()) {
      case u'f': scale = 1e-15; break;
      case u'p': scale = 1e-12; break;
      case u'n': scale = 1e-9; break;
      case u'u': case u'\u00B5': case u'\u03BC': scale = 1e-6; break;
      case u'm': scale = 1e-3; break;
      case u'K': case u'k': scale = 1e3; break;
      case u'M': scale = 1e6; break;
      case u'G': scale = 1e9; break;
      case u'T': scale = 1e12; break;
      // 0 marks a last character that is no prefix, such as a digit: it stays in the text and the
      // scale goes back to 1.
      default: scale = 0; break;
    }
    if (scale != 0) text.remove_suffix(1);
    else scale = 1.0;
  }
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  std::string ascii;
  for (char16_t c : text) {
    if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+') ascii.push_back(static_cast<char>(c));
    else if (c == u'.' || c == u',') ascii.push_back('.');
    else return false;
  }
  if (ascii.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(ascii.c_str(), &end);
  // strtod must use up the whole text, so "1,234.5", which has become "1.234.5", is refused.
  if (end != ascii.c_str() + ascii.size() || !std::isfinite(v)) return false;
  out = v * scale;
  return true;
}

std::vector<OscPoint> parseOsc(const std::vector<uint8_t>& bytes) {
  std::vector<OscPoint> out;
  out.reserve(bytes.size() / 20);
  // Records are 20 bytes without padding, so they are copied field by field. 45 bytes give two
  // points, and the last 5 are ignored.
  for (std::size_t at = 0; at + 20 <= bytes.size(); at += 20) {
    OscPoint p;
    std::memcpy(&p.dt, bytes.data() + at, 8);
    std::memcpy(&p.time, bytes.data() + at + 8, 8);
    std::memcpy(&p.current, bytes.data() + at + 16, 4);
    out.push_back(p);
  }
  return out;
}

std::optional<std::string> clockText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0 || seconds >= 100.0 * 3600) return std::nullopt;
  // Rounding to whole microseconds comes before the split so that a carry reaches the higher
  // fields: 59.9999996 gives 00:01:00:000000.
  long long us = std::llround(seconds * 1e6);
  const long long h = us / 3600000000LL;
  us -= h * 3600000000LL;
  const long long m = us / 60000000LL;
  us -= m * 60000000LL;
  const long long s = us / 1000000LL;
  us -= s * 1000000LL;
  // Rounding can reach 100 hours although the input was below it, as with 359999.9999999.
  if (h > 99) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld:%06lld", h, m, s, us);
  return std::string(buf);
}

std::optional<double> parseClock(std::string_view t) {
  if (t.size() != 15 || t[2] != ':' || t[5] != ':' || t[8] != ':') return std::nullopt;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14})
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
  auto num = [&](std::size_t at, std::size_t len) {
    long v = 0;
    for (std::size_t i = at; i < at + len; ++i) v = v * 10 + (t[i] - '0');
    return static_cast<double>(v);
  };
  return 3600 * num(0, 2) + 60 * num(3, 2) + num(6, 2) + num(9, 6) / 1e6;
}

std::optional<std::u16string> firstError(const std::vector<JournalEntry>& entries, std::size_t from,
                                         std::u16string_view normalReason) {
  // A journal line is passed over as normal only if the reason, led by a colon, follows its star.
  // An empty normalReason turns this off, and a kind 0 text of another form counts as an error.
  const std::u16string normal = u":" + std::u16string(normalReason);
  for (std::size_t i = from; i < entries.size(); ++i) {
    const JournalEntry& e = entries[i];
    if (e.kind != 0) continue;
    const bool journalLine = e.text.rfind(u"0132;", 0) == 0;
    const std::size_t star = e.text.find(u'*');
    if (journalLine && !normalReason.empty() && star != std::u16string::npos &&
        e.text.find(normal, star) != std::u16string::npos)
      continue;
    return e.text;
  }
  return std::nullopt;
}

// "0132;a.dll;12*stopped" becomes "a.dll: stopped". Without a second semicolon the text comes back
// as it is.
std::u16string readableText(std::u16string_view t) {
  const bool notice = t.rfind(u"0101;", 0) == 0, journal = t.rfind(u"0132;", 0) == 0;
  if (!notice && !journal) return std::u16string(t);
  std::u16string_view rest = t.substr(5);
  const std::size_t semi = rest.find(u';');
  if (semi == std::u16string_view::npos) return std::u16string(t);
  const std::u16string_view library = rest.substr(0, semi);
  std::u16string_view message = rest.substr(semi + 1);
  if (journal) {
    const std::size_t star = message.find(u'*');
    if (star != std::u16string_view::npos) message = message.substr(star + 1);
  }
  while (!message.empty() && message.front() == u' ') message.remove_prefix(1);
  return std::u16string(library) + u": " + std::u16string(message);
}

}  // namespace kv::host
