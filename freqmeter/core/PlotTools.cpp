#include "freqmeter/core/PlotTools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "screen/core/Csv.h"
#include "screen/core/Engineering.h"
#include "screen/core/ScreenMaths.h"

namespace kv {

size_t plottedPoints(int32_t i1) {
  if (i1 <= 0) return 0;
  // Integer division leaves out a point whose columns are not all drawn: i1 = 8 gives 2 points.
  return static_cast<size_t>(std::min(i1 / kColumnsPerPoint, kPlotPoints));
}

namespace {

constexpr double kPi = 3.14159265358979323846;

double dB(double a) { return a > 0 ? 20.0 * std::log10(a) : -400.0; }

// Frequency where the amplitude passes `level` (dB) between points p (at or above it) and
// q: linear in dB over log frequency (over frequency when one of them is not positive).
double crossing(const ValFreqPoint& p, const ValFreqPoint& q, double level) {
  const double ap = dB(p.amplitude), aq = dB(q.amplitude), fp = p.frequency, fq = q.frequency;
  const double t = ap == aq ? 0.0 : (ap - level) / (ap - aq);
  if (fp > 0 && fq > 0) return fp * std::pow(fq / fp, t);
  return fp + t * (fq - fp);
}

// The top of the parabola through (ln f, dB) of the points around `peak`.
double peakFrequency(std::span<const ValFreqPoint> p, size_t peak) {
  const double f = p[peak].frequency;
  if (peak == 0 || peak + 1 >= p.size() || !(p[peak - 1].frequency > 0) || !(f > 0) || !(p[peak + 1].amplitude > 0) ||
      !(p[peak - 1].amplitude > 0))
    return f;
  const double x0 = std::log(p[peak - 1].frequency), x1 = std::log(f), x2 = std::log(p[peak + 1].frequency);
  const double y0 = dB(p[peak - 1].amplitude), y1 = dB(p[peak].amplitude), y2 = dB(p[peak + 1].amplitude);
  // Vertex of the parabola through three points.
  const double d1 = (y1 - y0) / (x1 - x0), d2 = (y2 - y1) / (x2 - x1), curv = (d2 - d1) / (x2 - x0);
  if (!(curv < 0)) return f;
  const double x = (x0 + x1) / 2 - d1 / (2 * curv);
  return std::exp(std::clamp(x, x0, x2));
}

std::u16string amperes(double v, char16_t sep) { return Num(v, sep) + u"A"; }
std::u16string hertz(double v, char16_t sep) { return NumFre(v, sep) + u"hz"; }

std::u16string fixedText(double v, int decimals, char16_t sep) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::u16string s;
  for (const char* c = buf; *c; ++c) s += *c == '.' ? sep : static_cast<char16_t>(*c);
  return s;
}

std::u16string degrees(double v, char16_t sep) { return fixedText(v, 1, sep) + u"\u00B0"; }

}  // namespace

std::optional<FreqMeasurements> measureFreq(std::span<const ValFreqPoint> points) {
  if (points.empty()) return std::nullopt;
  size_t peak = 0;
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i].amplitude > points[peak].amplitude) peak = i;
  const double top = points[peak].amplitude;
  if (!(top > 0)) return std::nullopt;
  FreqMeasurements m{peak, top, peakFrequency(points, peak), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt};
  const double linearLevel = top / std::sqrt(2.0), level = dB(top) - 20.0 * std::log10(std::sqrt(2.0));
  for (size_t i = peak; i > 0; --i)
    if (points[i - 1].amplitude < linearLevel) {
      m.lowerMinus3dB = crossing(points[i], points[i - 1], level);
      break;
    }
  for (size_t i = peak; i + 1 < points.size(); ++i)
    if (points[i + 1].amplitude < linearLevel) {
      m.upperMinus3dB = crossing(points[i], points[i + 1], level);
      break;
    }
  if (m.lowerMinus3dB && m.upperMinus3dB) {
    m.bandwidth = *m.upperMinus3dB - *m.lowerMinus3dB;
    if (*m.bandwidth > 0) m.quality = m.peakFrequency / *m.bandwidth;
  }
  const std::vector<double> delays = groupDelays(points);
  if (std::isfinite(delays[peak])) m.groupDelay = delays[peak];
  return m;
}

std::vector<double> groupDelays(std::span<const ValFreqPoint> p) {
  const size_t n = p.size();
  std::vector<double> out(n, NAN);
  if (n < 2) return out;
  std::vector<double> phi(n), w(n);
  for (size_t i = 0; i < n; ++i) {
    phi[i] = p[i].phase * kPi / 180.0;
    if (i > 0) {
      double d = phi[i] - phi[i - 1];
      d -= 2 * kPi * std::round(d / (2 * kPi));  // the step between neighbours, within ±180°
      phi[i] = phi[i - 1] + d;
    }
    w[i] = 2 * kPi * static_cast<double>(p[i].frequency);
  }
  // Differentiated over the variable the points are evenly spaced in: ln ω on the
  // logarithmic axis, ω on the linear one (where the first steps span decades of ln ω).
  auto unevenness = [&](auto&& var) {
    double lo = HUGE_VAL, hi = 0;
    for (size_t i = 1; i < n; ++i) {
      const double h = var(w[i]) - var(w[i - 1]);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
    return lo > 0 ? hi / lo : HUGE_VAL;
  };
  const auto logOf = [](double x) { return x > 0 ? std::log(x) : NAN; };
  const auto same = [](double x) { return x; };
  const bool overLog = unevenness(logOf) < unevenness(same);
  std::vector<double> u(n);
  for (size_t i = 0; i < n; ++i) u[i] = overLog ? logOf(w[i]) : w[i];
  for (size_t i = 0; i < n; ++i) {
    if (!(p[i].amplitude > 0) || !(w[i] > 0) || !std::isfinite(u[i])) continue;
    // The derivative at u[i] of the polynomial through up to five neighbours (the window
    // kept inside the sweep at its ends), for unequal steps: five points follow a sharp
    // resonance on the coarse steps of a wide range far better than three.
    const size_t m = std::min<size_t>(n, 5);
    const size_t first = std::min(i >= m / 2 ? i - m / 2 : 0, n - m);
    double slope = 0;
    bool finite = true;
    for (size_t k = first; k < first + m; ++k) {
      // L_k'(u_i) of the Lagrange basis on the window's nodes.
      double weight;
      if (k == i) {
        weight = 0;
        for (size_t j = first; j < first + m; ++j)
          if (j != k) weight += 1 / (u[k] - u[j]);
      } else {
        weight = 1 / (u[k] - u[i]);
        for (size_t j = first; j < first + m; ++j)
          if (j != k && j != i) weight *= (u[i] - u[j]) / (u[k] - u[j]);
      }
      finite = finite && std::isfinite(weight) && std::isfinite(phi[k]);
      slope += weight * phi[k];
    }
    const double tau = -slope / (overLog ? w[i] : 1.0);
    if (finite && std::isfinite(tau)) out[i] = tau;
  }
  return out;
}

std::u16string secondsText(double seconds, char16_t sep) {
  if (std::isnan(seconds)) return u"\u2014";
  return engineering(seconds, u"s", sep);
}

std::u16string freqMeasureText(const std::optional<FreqMeasurements>& m, const FreqMeasureLabels& labels,
                               const std::u16string& none, char16_t separator) {
  if (!m) return none;
  std::u16string s;
  auto line = [&](const std::u16string& caption, const std::optional<double>& v, bool frequency) {
    s += caption + u": " + (v ? engineering(*v, frequency ? u"Hz" : u"A", separator) : labels.notOnScreen) + u"\r\n";
  };
  line(labels.peak, m->peakAmplitude, false);
  line(labels.peakFrequency, m->peakFrequency, true);
  line(labels.lower3dB, m->lowerMinus3dB, true);
  line(labels.upper3dB, m->upperMinus3dB, true);
  line(labels.bandwidth, m->bandwidth, true);
  s += labels.quality + u": " + (m->quality ? fixedText(*m->quality, 2, separator) : labels.notOnScreen) + u"\r\n";
  s += labels.groupDelay + u": " + (m->groupDelay ? secondsText(*m->groupDelay, separator) : labels.notOnScreen) + u"\r\n";
  return s;
}

bool PlotMarkers::set(int32_t which, int32_t X, size_t onScreen) {
  // A negative X must be refused before the division, because −1 / 3 truncates to 0 and would mark
  // the first point.
  if (which < 0 || which > 1 || X < 0) return false;
  const int32_t i = X / kColumnsPerPoint;
  if (static_cast<size_t>(i) >= onScreen) return false;
  index[static_cast<size_t>(which)] = i;
  return true;
}

bool PlotMarkers::setAtFrequency(int32_t which, double hertz, std::span<const ValFreqPoint> onScreen) {
  if (which < 0 || which > 1 || !(hertz > 0) || onScreen.empty()) return false;
  // Distance is the size of the log of the ratio: for 10 Hz, a point at 20 (ratio 2) beats one at
  // 4 (ratio 2.5). Points without a positive frequency get HUGE_VAL and so lose to usable ones.
  auto distance = [hertz](float f) { return f > 0 ? std::fabs(std::log(f / hertz)) : HUGE_VAL; };
  size_t best = 0;
  for (size_t i = 1; i < onScreen.size(); ++i)
    if (distance(onScreen[i].frequency) < distance(onScreen[best].frequency)) best = i;
  if (distance(onScreen[best].frequency) == HUGE_VAL) return false;
  index[static_cast<size_t>(which)] = static_cast<int32_t>(best);
  return true;
}

std::u16string freqMarkerText(std::span<const ValFreqPoint> points, const PlotMarkers& markers, char16_t separator,
                              std::optional<size_t> cursor) {
  std::u16string s;
  if (!markers.any()) return s;
  const std::vector<double> delay = groupDelays(points);
  const ValFreqPoint* p[2] = {nullptr, nullptr};
  for (size_t k = 0; k < 2; ++k) {
    const auto& i = markers.index[k];
    if (!i || static_cast<size_t>(*i) >= points.size()) continue;
    p[k] = &points[static_cast<size_t>(*i)];
    if (!s.empty()) s += u"\r\n";
    s += (k == 0 ? u"A: f = " : u"B: f = ") + hertz(p[k]->frequency, separator) + u"   I = " +
         amperes(p[k]->amplitude, separator) + u"   " + degrees(p[k]->phase, separator) + u"   \u03C4g = " +
         secondsText(delay[static_cast<size_t>(*i)], separator);
  }
  if (p[0] && p[1]) {
    s += u"\r\n\u0394f = " + hertz(static_cast<double>(p[1]->frequency) - p[0]->frequency, separator);
    s += u"   \u0394I = " + amperes(static_cast<double>(p[1]->amplitude) - p[0]->amplitude, separator);
  }
  if (!s.empty() && cursor && *cursor < points.size())
    s += u"\r\n\u2192 f = " + hertz(points[*cursor].frequency, separator) + u"   \u03C4g = " +
         secondsText(delay[*cursor], separator);
  return s;
}

PlotReferenceLines freqReferenceLines(std::span<const ValFreqPoint> points, const PlotSettings& s) {
  PlotReferenceLines out;
  if (points.empty()) return out;
  Polyline amp, ph;
  for (size_t i = 0; i < points.size(); ++i) {
    const ValFreqPoint& p = points[i];
    // Phase 0 lies 75 rows below Ipos1, at 2.4 degrees per row: with Ipos1 = 150, +180 gives row
    // 150 and −180 gives row 300.
    int32_t i0 = roundHalfEvenInt32(s.Ipos1 + 75 - p.phase / 2.4).value_or(s.Ipos1 + 75);
    i0 = std::max(std::min(i0, 300), s.Ipos1);
    float r1 = p.amplitude;
    if (s.scale == AmplitudeScale::Logarithmic && r1 != 0.0f) r1 = logDisplayValue(r1, s.Dy1);
    // One Dy1 takes 30 rows upwards from Ipos1, so twice Dy1 lies 60 rows above it. The clamp puts
    // negative values on the zero line.
    int32_t i2 = roundHalfEvenInt32(s.Ipos1 - static_cast<double>(r1) * 30.0 / s.Dy1).value_or(s.Ipos1);
    i2 = std::min(std::max(i2, 0), s.Ipos1);
    const int32_t x = static_cast<int32_t>(i) * kColumnsPerPoint;
    // The first point also needs a vertex at column 0, so n points give n + 1 vertices.
    if (i == 0) {
      amp.emplace_back(0, i2);
      ph.emplace_back(0, i0);
    }
    amp.emplace_back(x + kColumnsPerPoint, i2);
    ph.emplace_back(x + kColumnsPerPoint, i0);
  }
  out.amplitude.push_back(std::move(amp));
  out.phase.push_back(std::move(ph));
  return out;
}

std::vector<ScaleLabel> freqScaleLabels(const PlotSettings& s, char16_t sep) {
  std::vector<ScaleLabel> out;
  // The frequencies take the bottom row from edge to edge: a side label that would share
  // its rows is left out rather than written over them.
  const int32_t bottomTop = kScreenBottomRow - 9;
  auto clearOfBottom = [&](int32_t top) { return top + kGlyphHeight <= bottomTop || top >= bottomTop + kGlyphHeight; };
  for (int32_t k = 0; k <= 10 && s.Ipos1 - 30 * k >= 0; ++k) {
    const int32_t row = s.Ipos1 - 30 * k;
    const double a = s.scale == AmplitudeScale::Logarithmic && k > 1 ? std::pow(10.0, k - 1) * s.Dy1 : k * s.Dy1;
    const int32_t top = row >= 9 ? row - 9 : row + 2;
    if (clearOfBottom(top)) out.push_back({2, top, compactLabel(Num(a, sep), u"A", k == 0)});
  }
  for (int32_t k = 1; s.Ipos1 + 30 * k <= kScreenBottomRow && k <= 5; ++k) {
    const int32_t row = s.Ipos1 + 30 * k;
    if (clearOfBottom(row - 9))
      out.push_back({kScreenColumns - 2, row - 9, fixedText(180 - 72 * k, 0, sep) + u"\u00B0", LabelAlign::Right});
  }
  const bool log = s.axis == FrequencyAxis::Logarithmic;
  const int32_t steps = log ? std::max(s.iHaut, 1) : 6;
  for (int32_t k = 0; k <= steps; ++k) {
    const int32_t index = k * kPlotPoints / steps;
    // The right edge stands for the point after the last: the range's top.
    const double f = log ? std::pow(10.0, k * s.iHaut / static_cast<double>(steps)) :
                           (index < kPlotPoints ? pointFrequency(index, s.axis, s.Fq, s.iHaut) : s.Fq);
    const int32_t x = std::min(index * kColumnsPerPoint, kScreenColumns - 1);
    const LabelAlign align = k == 0 ? LabelAlign::Left : k == steps ? LabelAlign::Right : LabelAlign::Centre;
    out.push_back({k == 0 ? 1 : x, kScreenBottomRow - 9, compactLabel(NumFre(f, sep), u"hz"), align});
  }
  return out;
}

std::string freqCsv(std::span<const ValFreqPoint> points) {
  // The group delay column is written by hand: CsvText writes numbers only, and an
  // undefined delay is an empty field.
  std::string text(kFreqCsvHeader);
  text += ",group_delay_s";
  text += kCsvLineEnd;
  const std::vector<double> delay = groupDelays(points);
  for (size_t i = 0; i < points.size(); ++i) {
    appendCsvNumber(text, points[i].frequency);
    text += ',';
    appendCsvNumber(text, points[i].amplitude);
    text += ',';
    appendCsvNumber(text, points[i].phase);
    text += ',';
    if (std::isfinite(delay[i])) appendCsvNumber(text, delay[i]);
    text += kCsvLineEnd;
  }
  return text;
}

}  // namespace kv
