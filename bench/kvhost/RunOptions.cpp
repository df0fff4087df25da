#include "bench/kvhost/RunOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/kvhost/Languages.h"
#include "bench/kvhost/Readout.h"
#include "screen/core/Engineering.h"
#include "screen/core/RangeChoice.h"

namespace kv::host {

namespace {

// The meter's time-base captions (µ written as u here) and seconds per division.
struct TimeBase {
  const char* caption;
  double seconds;
};
// The index of a row is what RunOptions::timeBase stores. kExternalTimeBase (26) is one past the
// last row, so the lookups below answer 0 seconds and "off" for it.
constexpr TimeBase kTimeBases[26] = {
    {"5S", 5},        {"2S", 2},        {"1S", 1},        {"500mS", 0.5},   {"200mS", 0.2},
    {"100mS", 0.1},   {"50mS", 0.05},   {"20mS", 0.02},   {"10mS", 0.01},   {"5mS", 0.005},
    {"2mS", 0.002},   {"1mS", 0.001},   {"500uS", 5e-4},  {"200uS", 2e-4},  {"100uS", 1e-4},
    {"50uS", 5e-5},   {"20uS", 2e-5},   {"10uS", 1e-5},   {"5uS", 5e-6},    {"2uS", 2e-6},
    {"1uS", 1e-6},    {"500nS", 5e-7},  {"200nS", 2e-7},  {"100nS", 1e-7},  {"50nS", 5e-8},
    {"20nS", 2e-8},
};

// Lower case because the word given is lowered before the comparison. The stored knob position is
// the index plus one: "Khz" matches index 1 and gives 2.
constexpr const char* kFreqRanges[5] = {"hz", "khz", "mhz", "ghz", "thz"};

// The cast to unsigned char is needed: tolower is undefined for the negative values a plain char
// can hold above 0x7F.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "µ" (micro sign U+00B5 or Greek mu U+03BC, in UTF-8) and "u" read alike.
std::string foldMicro(const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // 0 when there is no next byte, so a lone C2 or CE at the end of the text is copied as it is.
    const auto b1 = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    if ((b0 == 0xC2 && b1 == 0xB5) || (b0 == 0xCE && b1 == 0xBC)) {
      r.push_back('u');
      ++i;
    } else {
      r.push_back(s[i]);
    }
  }
  return r;
}

// Under a locale that is not UTF-8, wine hands over each byte of a UTF-8 "µ" with its
// high bit cleared: C2 B5 (U+00B5) arrives as "B5", CE BC (U+03BC) as "N<". The value
// with those read as u, or empty when it holds neither.
std::string unstripMicro(const std::string& s) {
  // Only the first hit is replaced, and "B5" is looked for before "N<": "500B5S" gives "500uS".
  for (const char* mangled : {"B5", "N<"})
    if (const std::size_t at = s.find(mangled); at != std::string::npos) return s.substr(0, at) + "u" + s.substr(at + 2);
  return {};
}

// Digits only: a sign, a space or an empty text is refused. The limit of nine digits keeps strtol
// within a 32-bit long, and `out` is written only when the value lies in lo … hi.
bool parseInt(const std::string& s, int lo, int hi, int& out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  const long v = std::strtol(s.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

// A plain folder name: nothing that could lead out of kvhost's own folder.
bool isComponentFolder(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// Case does not matter, so "500us" finds the row "500uS". The µ is folded before lowering, so
// tolower never gets its UTF-8 bytes. `out` keeps its value when nothing matches.
bool parseTimeBase(const std::string& text, int& out) {
  const std::string t = lower(foldMicro(text));
  if (t == "off" || t == "ext" || t == "external") { out = kExternalTimeBase; return true; }
  for (int i = 0; i < 26; ++i)
    if (lower(kTimeBases[i].caption) == t) { out = i; return true; }
  return false;
}

// "5 A", "5A", ".5mA", "500uA", "10nA", "5nA" (a divided range), … to a table row.
bool parseRange(const std::string& text, int& index, bool& divider) {
  std::u16string u;
  for (char c : foldMicro(text))
    if (c != ' ') u.push_back(static_cast<char16_t>(c));
  double amps;
  if (!parseLabel(u, u"A", amps) || !(amps > 0)) return false;
  auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * b; };
  for (int i = 0; i < 18; ++i)
    if (near(amps, rangeAmps(i, false))) { index = i; divider = false; return true; }
  for (int i = 0; i < 18; ++i)
    if (near(amps, rangeAmps(i, true))) { index = i; divider = true; return true; }
  return false;
}

// Case counts here, unlike in time bases. The test decides whether the word after a --range value
// belongs to it, so anything else is left to be read as an option or the netlist.
bool isUnitWord(const std::string& s) {
  const std::string t = foldMicro(s);
  return t == "A" || t == "mA" || t == "uA" || t == "nA" || t == "pA" || t == "fA";
}

// Expects a `v` in which unstripMicro found something. "B5" is tested first here too, so the
// message names the pair that was replaced.
std::string strippedMicro(const std::string& option, const std::string& v) {
  return option + " " + v + ": the µ arrived as '" + (v.find("B5") != std::string::npos ? "B5" : "N<") +
         "' because the terminal's locale is not UTF-8; write it u: " + option + " " + unstripMicro(v);
}

// The end time as the end-time field holds it: a clock text, or a time with its unit.
// False with the reason; a time that is not a whole microsecond is refused, not rounded.
bool parseEndTime(const std::string& v, std::string& clock, std::string& error) {
  if (const std::optional<double> t = parseClock(v)) {
    if (*t <= 0) { error = "--end must be later than 00:00:00:000000 (which means no end)"; return false; }
    clock = v;
    return true;
  }
  double seconds;
  if (!parseQuantity(v, "s", seconds)) {
    error = "--end needs HH:MM:SS:UUUUUU or a time such as 5ms or 1.25ms, not '" + v + "'";
    return false;
  }
  if (!(seconds > 0)) { error = "--end " + v + ": the end must be later than 0"; return false; }
  const double us = seconds * 1e6;
  if (std::fabs(us - std::nearbyint(us)) > 1e-12 * std::max(1e3, us)) {  // beyond the decimal's rounding
    const std::optional<std::string> below = clockText(std::floor(us) / 1e6), above = clockText(std::ceil(us) / 1e6);
    error = "--end " + v + " is not a whole number of microseconds, the end-time field's resolution";
    if (below && above) error += " (" + *below + " or " + *above + ")";
    return false;
  }
  const std::optional<std::string> c = clockText(seconds);
  if (!c) { error = "--end " + v + " is beyond the end-time field's 99:59:59:999999"; return false; }
  clock = *c;
  return true;
}

// --markers T1[,T2] for the meter chosen: seconds or hertz, with or without the unit.
bool parseMarkers(const std::string& v, MeterKind meter, std::vector<double>& out, std::string& error) {
  const bool time = meter == MeterKind::Time;
  const std::string unit = time ? "s" : "Hz", other = time ? "Hz" : "s";
  out.clear();
  for (size_t at = 0; at <= v.size();) {
    const size_t comma = std::min(v.find(',', at), v.size());
    const std::string one = v.substr(at, comma - at);
    double d, ignored;
    if (!parseQuantity(one, unit, d)) {
      error = parseQuantity(one, other, ignored)
                  ? "--markers " + one + ": the " + (time ? "time" : "frequency") + " meter's markers are " +
                        (time ? "times (5ms, 1.25ms)" : "frequencies (2kHz, 100Hz)")
                  : "--markers needs T1 or T1,T2 as numbers, with or without their unit (" +
                        std::string(time ? "1ms,3ms" : "100Hz,2kHz") + "), not '" + v + "'";
      return false;
    }
    out.push_back(d);
    at = comma + 1;
  }
  if (out.size() > 2) { error = "--markers takes at most two positions (markers A and B)"; return false; }
  return true;
}

}  // namespace

bool parseQuantity(const std::string& text, const std::string& unit, double& out) {
  const std::string t = foldMicro(text);
  // strtod would also read hexadecimal, "inf" and "nan": none of them is a time here.
  const std::string l = lower(t);
  if (t.empty() || l.find('x') != std::string::npos || l.find("inf") != std::string::npos || l.find("nan") != std::string::npos)
    return false;
  char* end = nullptr;
  const double d = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || !std::isfinite(d)) return false;
  std::string rest(end);
  // The unit, in any case ("s", "S", "hz", "Hz", "HZ"), then one SI prefix before it.
  if (rest.size() >= unit.size() && lower(rest.substr(rest.size() - unit.size())) == lower(unit))
    rest.erase(rest.size() - unit.size());
  double scale = 1;
  if (rest.size() == 1) {
    switch (rest[0]) {
      case 'f': scale = 1e-15; break;
      case 'p': scale = 1e-12; break;
      case 'n': scale = 1e-9; break;
      case 'u': scale = 1e-6; break;
      case 'm': scale = 1e-3; break;
      case 'k': case 'K': scale = 1e3; break;
      case 'M': scale = 1e6; break;
      case 'G': scale = 1e9; break;
      case 'T': scale = 1e12; break;
      default: return false;
    }
  } else if (!rest.empty()) {
    return false;
  }
  out = d * scale;
  return std::isfinite(out);
}

double timeBaseSeconds(int index) { return index >= 0 && index < 26 ? kTimeBases[index].seconds : 0.0; }

std::string timeBaseText(int index) { return index >= 0 && index < 26 ? kTimeBases[index].caption : "off"; }

double rangeAmps(int index, bool divider) {
  return rangeAmperesPerDivision(index, divider);
}

// Picks the largest unit not above the value; the small slack keeps a rounded product such as 1 ·
// 1e-9 in its own unit. Row 2 divided is 5e-10 A and reads "500pA"; row 17 divided is 1e-17 A and
// reads ".01fA".
std::string rangeText(int index, bool divider) {
  const double a = rangeAmps(index, divider);
  struct Prefix {
    double scale;
    const char* unit;
  };
  static constexpr Prefix kPrefixes[] = {{1, "A"}, {1e-3, "mA"}, {1e-6, "uA"}, {1e-9, "nA"}, {1e-12, "pA"}, {1e-15, "fA"}};
  const Prefix* p = &kPrefixes[5];  // below 1 fA: a fraction of fA (".01fA")
  for (const Prefix& q : kPrefixes)
    if (a >= q.scale * (1 - 1e-9)) { p = &q; break; }
  char num[32];
  // The six significant digits of %g hide the rounding error of the division.
  std::snprintf(num, sizeof num, "%g", a / p->scale);
  std::string n = num;
  if (n.rfind("0.", 0) == 0) n.erase(0, 1);  // ".5" as the meter writes it
  return n + p->unit;
}

namespace {

constexpr double kHalfScreen = 5;  // divisions from the (centred) zero line to an edge

RangeDisplay displayOf(bool log) { return log ? RangeDisplay::Logarithmic : RangeDisplay::Linear; }

// A share of the screen for a console line: "0.019", "42", "7.3E4" (never 31 digits).
std::string share(double percent) {
  char buf[32];
  std::snprintf(buf, sizeof buf, percent >= 1e4 ? "%.2G" : percent >= 10 ? "%.0f" : "%.2g", percent);
  std::string s = buf;
  if (const std::size_t e = s.find("E+"); e != std::string::npos) s.erase(e + 1, 1);
  return s;
}

// Whether a range holds `peak` on the display `log`, as the choice sees it.
bool someRangeHolds(double peak, bool log) {
  const double one[] = {peak};
  const auto c = chooseRange(one, displayOf(log), ZeroLineChoice::Keep);
  return c && c->holds;
}

// The most sensitive row of the range table: the divided .01fA a division.
bool mostSensitive(int range, bool divider) { return divider && range == 17; }

}  // namespace

std::string rangeHint(double peak, int range, bool divider, bool log) {
  const double perDiv = rangeAmps(range, divider);
  if (!(peak > 0) || !std::isfinite(peak) || !(perDiv > 0)) return {};
  const double height = std::fabs(displayDivisions(peak, perDiv, displayOf(log)));
  const bool small = height < 1;
  const bool clamped = height > kHalfScreen * (1 + 1e-6);
  if (!small && !clamped) return {};
  const double used = 100.0 * height / kHalfScreen;
  const std::string start = clamped ? "the trace was clamped at the screen's edge (its peak, " + engineeringUtf8(peak, "A") +
                                          ", needs " + share(used) + " % of the screen)"
                                    : "the trace used " + share(used) + " % of the screen";
  if (!someRangeHolds(peak, log)) {
    if (log) return start + ": no range holds it, not even with --log (which reaches 50 kA at 5A a division)";
    if (someRangeHolds(peak, true)) return start + ": no range holds it (the largest is 5A a division); try --log";
    return start + ": no range holds it, not even with --log (the largest range, 5A a division, reaches 25 A; with --log 50 kA)";
  }
  const double one[] = {peak};
  const RangeChoice c = *chooseRange(one, displayOf(log), ZeroLineChoice::Keep);
  // A trace below every range: the advice says that no range shows it larger.
  const bool stillSmall =
      small && mostSensitive(c.IDy, c.divider) &&
      std::fabs(displayDivisions(peak, rangeAmps(c.IDy, c.divider), displayOf(log))) < 1;
  if (c.IDy == range && c.divider == divider)
    return stillSmall ? start + ": " + rangeText(c.IDy, c.divider) + " a division is the most sensitive range" : std::string();
  return start + ": try --range " + rangeText(c.IDy, c.divider) + (log ? " --log" : "") +
         (stillSmall ? ", the most sensitive range, on which it still stays within one division" : "");
}

std::string rangeTakenText(bool chosen, int range, bool divider, int zeroRow, double peak, bool log, bool holds,
                           const std::string& what) {
  if (!chosen) return "--range auto: " + what + " is 0 throughout: the range stays at " + rangeText(range, divider) + " a division";
  std::string s = "--range auto took " + rangeText(range, divider) + " a division";
  if (zeroRow != 150) {
    const int k = (zeroRow - 150) / 30;
    s += ", the zero line " + std::to_string(std::abs(k)) + (std::abs(k) == 1 ? " division " : " divisions ") +
         (k > 0 ? "below" : "above") + " the centre";
  }
  s += " for " + what + " (peak " + engineeringUtf8(peak, "A") + ")";
  if (holds && mostSensitive(range, divider) && std::fabs(displayDivisions(peak, rangeAmps(range, divider), displayOf(log))) < 1)
    s += ", within one division even on this, the most sensitive range";
  if (!holds) {
    s += "; no range holds it";
    if (!log && someRangeHolds(peak, true)) s += ": try --log";
    else s += log ? ", not even with --log" : ", not even with --log: the trace is clamped at the screen's edge";
  }
  return s;
}

// A .tran with TSTOP 10 ms gives "--timebase 1mS --end 00:00:00:010000": twelve divisions of 1 ms
// hold it, twelve of 500 µs (6 ms) do not. Each default is taken only where the command line left
// that setting open, and cards of the other meter's analysis are ignored.
std::string takeAnalysisDefaults(RunOptions& o, const netlist::Tran& tran, const netlist::Ac& ac) {
  std::string taken;
  if (o.meter == MeterKind::Time && tran.present) {
    if (!o.timeBaseGiven) {
      // The shortest time base whose twelve divisions hold TSTOP.
      int index = 0;
      // Index 0 stays when even 5S is too short, that is for a TSTOP above 60 s.
      for (int i = 0; i < 26; ++i)
        if (12 * kTimeBases[i].seconds >= tran.stop * (1 - 1e-9)) index = i;
      o.timeBase = index;
      taken += " --timebase " + timeBaseText(index);
    }
    if (o.end.empty()) {
      const std::optional<std::string> end = clockText(tran.stop);
      // A stop time that rounds to zero microseconds is not taken, because a zero clock means no
      // end. `o.end` also stays empty when clockText has no text for the time.
      if (end && *end != "00:00:00:000000") {
        o.end = *end;
        taken += " --end " + *end;
      }
    }
  }
  if (o.meter == MeterKind::Freq && ac.present && !o.freqRangeGiven) {
    // The lowest range whose top frequency (10^(3·k) Hz) reaches FSTOP.
    int k = 1;
    while (k < 5 && std::pow(10.0, 3 * k) < ac.stop * (1 - 1e-9)) ++k;
    // With FSTOP 100 kHz, k = 1 reaches only 1 kHz and k = 2 reaches 1 MHz, so Khz is taken. Above
    // 1 THz k stops at 5.
    o.freqRange = k;
    static constexpr const char* kCaptions[5] = {"hz", "Khz", "Mhz", "Ghz", "Thz"};
    taken += std::string(" --freq-range ") + kCaptions[k - 1];
  }
  // Each part was added with a leading space; the first one is dropped.
  return taken.empty() ? taken : taken.substr(1);
}

bool parseDuration(const std::string& text, double& seconds) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  std::string unit(end);
  if (!unit.empty() && unit[0] == ' ') unit.erase(0, 1);
  double scale;
  if (unit.empty() || unit == "s") scale = 1;
  else if (unit == "min" || unit == "m") scale = 60;
  else if (unit == "h") scale = 3600;
  else return false;
  seconds = v * scale;
  return std::isfinite(seconds) && seconds > 0;
}

// Rows lie four positions apart: row 1 at 4, row 25 at 100. Row 0 would fall on 0, which is
// already the external base.
int timeBaseKnobPosition(int index) {
  if (index == kExternalTimeBase) return 0;
  return index == 0 ? 2 : index * 4;
}

int rangeKnobPosition(int index) { return kv::rangeKnobPosition(index); }

bool parseRunOptions(const std::vector<std::string>& args, RunOptions& o, std::string& error) {
  o = RunOptions{};
  bool meterGiven = false, outGiven = false;
  bool timeOnly = false, freqOnly = false;
  std::string markersText;
  std::string timeOnlyName, freqOnlyName;
  auto fail = [&](const std::string& e) { error = e; return false; };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a.rfind("--", 0) != 0) {
      if (!o.netlist.empty()) return fail("unexpected argument '" + a + "'");
      o.netlist = a;
    } else if (a == "--meter") {
      if (!value(v)) return fail("--meter needs time or freq");
      if (v == "time") o.meter = MeterKind::Time;
      else if (v == "freq") o.meter = MeterKind::Freq;
      else return fail("--meter needs time or freq, not '" + v + "'");
      meterGiven = true;
    } else if (a == "--rank") {
      if (!value(v) || !parseInt(v, 0, 65535, o.rank)) return fail("--rank needs a meter rank 0 … 65535");
    } else if (a == "--timebase") {
      int ignored;
      const bool got = value(v);
      if (got && !parseTimeBase(v, o.timeBase) && !unstripMicro(v).empty() && parseTimeBase(unstripMicro(v), ignored))
        return fail(strippedMicro("--timebase", v));
      if (!got || !parseTimeBase(v, o.timeBase))
        return fail("--timebase needs a time base of the meter (5S … 20nS, or off; µ may be written u, as in 500uS), not '" + v + "'");
      o.timeBaseGiven = true;
      timeOnly = true; timeOnlyName = a;
    } else if (a == "--end") {
      if (!value(v)) return fail("--end needs HH:MM:SS:UUUUUU or a time such as 5ms");
      if (!parseEndTime(v, o.end, error)) return false;
      timeOnly = true; timeOnlyName = a;
    } else if (a == "--range") {
      if (!value(v)) return fail("--range needs a current range such as '5 A', or auto");
      if (lower(v) == "auto") { o.rangeAuto = true; continue; }
      o.rangeAuto = false;
      if (i + 1 < args.size() && isUnitWord(args[i + 1])) v += " " + args[++i];  // "--range 5 A"
      int r;
      bool dv;
      if (!parseRange(v, o.range, o.divider) && !unstripMicro(v).empty() && parseRange(unstripMicro(v), r, dv))
        return fail(strippedMicro("--range", v));
      if (!parseRange(v, o.range, o.divider)) return fail("--range needs a range of the meter (5 A … 10nA, 5nA … .01fA; µ may be written u, as in 500uA), not '" + v + "'");
    } else if (a == "--log") {
      o.log = true;
    } else if (a == "--cyclic") {
      o.cyclic = true;
      timeOnly = true; timeOnlyName = a;
    } else if (a == "--freq-range") {
      if (!value(v)) return fail("--freq-range needs hz, Khz, Mhz, Ghz or Thz");
      bool found = false;
      for (int k = 0; k < 5; ++k)
        if (lower(v) == kFreqRanges[k]) { o.freqRange = k + 1; found = true; }
      if (!found) return fail("--freq-range needs hz, Khz, Mhz, Ghz or Thz, not '" + v + "'");
      o.freqRangeGiven = true;
      freqOnly = true; freqOnlyName = a;
    } else if (a == "--linear") {
      o.linear = true;
      freqOnly = true; freqOnlyName = a;
    } else if (a == "--lang") {
      if (!value(v) || !parseInt(v, 0, 65535, o.lang) || !findLanguage(o.lang))
        return fail("--lang needs one of the meter's languages (" + languageList() + "), not '" + v + "'");
    } else if (a == "--param") {
      if (!value(v)) return fail("--param needs K=V");
      const std::size_t eq = v.find('=');
      int k;
      if (eq == std::string::npos || !parseInt(v.substr(0, eq), 0, 100000, k)) return fail("--param needs K=V with an element number K, not '" + v + "'");
      const std::string num = v.substr(eq + 1);
      char* end = nullptr;
      const double d = std::strtod(num.c_str(), &end);
      if (num.empty() || end != num.c_str() + num.size() || !std::isfinite(d)) return fail("--param " + v + ": the value is not a number");
      if (k == 22) return fail("--param 22 is the window kind, chosen by --meter");
      o.params.emplace_back(k, d);
    } else if (a == "--accept-cut") {
      o.acceptCut = true;
      timeOnly = true; timeOnlyName = a;
    } else if (a == "--markers") {
      if (!value(v)) return fail("--markers needs T1 or T1,T2 (times, or frequencies on the frequency meter)");
      markersText = v;  // read once the meter is known
    } else if (a == "--reference") {
      if (!value(v) || v.empty()) return fail("--reference needs a NETLIST");
      o.reference = v;
    } else if (a == "--measure") {
      o.measure = true;
    } else if (a == "--spectrum") {
      o.spectrum = true;
      timeOnly = true; timeOnlyName = a;
    } else if (a == "--trigger") {
      const std::string edge = value(v) ? lower(v.substr(0, v.find(','))) : "";
      const std::string level = v.find(',') == std::string::npos ? "" : v.substr(v.find(',') + 1);
      o.triggerEdge = edge == "rise" ? 1 : edge == "fall" ? -1 : 0;
      if (!o.triggerEdge || !parseQuantity(level, "A", o.triggerLevel))
        return fail("--trigger needs rise or fall and a level, such as rise,2mA or fall,-0.5A, not '" + v + "'");
      o.cyclic = true;  // the trigger is the cyclic display's
      timeOnly = true; timeOnlyName = a;
    } else if (a == "--labels") {
      o.labels = true;
    } else if (a == "--components") {
      if (!value(v) || !isComponentFolder(v))
        return fail("--components needs the name of a folder beside kvhost.exe (letters, digits, - and _), such as pascal, not '" + v + "'");
      o.components = v;
    } else if (a == "--timeout") {
      if (!value(v) || !parseDuration(v, o.timeout))
        return fail("--timeout needs the most seconds the run may take (90, 90s, 10min, 2h), not '" + v + "'");
    } else if (a == "--out") {
      if (!value(v) || v.empty()) return fail("--out needs a directory");
      o.out = v;
      outGiven = true;
    } else {
      return fail("unknown option '" + a + "'");
    }
  }
  if (o.netlist.empty()) return fail("run needs a NETLIST file");
  if (!meterGiven) return fail("run needs --meter time or --meter freq");
  if (!outGiven) return fail("run needs --out DIR");
  if (o.meter == MeterKind::Freq && timeOnly) return fail(timeOnlyName + " applies to the time meter only");
  if (o.meter == MeterKind::Time && freqOnly) return fail(freqOnlyName + " applies to the frequency meter only");
  if (!markersText.empty() && !parseMarkers(markersText, o.meter, o.markers, error)) return false;
  return true;
}

}  // namespace kv::host
