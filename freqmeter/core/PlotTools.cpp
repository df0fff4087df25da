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
  return static_cast<size_t>(std::min(i1 / kColumnsPerPoint, kPlotPoints));
}

namespace {

// Frequency where the amplitude passes `level` between points p (at or above it) and q.
double crossing(const ValFreqPoint& p, const ValFreqPoint& q, double level, FrequencyAxis axis) {
  const double ap = p.amplitude, aq = q.amplitude, fp = p.frequency, fq = q.frequency;
  const double t = ap == aq ? 0.0 : (ap - level) / (ap - aq);
  if (axis == FrequencyAxis::Logarithmic && fp > 0 && fq > 0) return fp * std::pow(fq / fp, t);
  return fp + t * (fq - fp);
}

std::u16string amperes(double v, char16_t sep) { return Num(v, sep) + u"A"; }
std::u16string hertz(double v, char16_t sep) { return NumFre(v, sep) + u"hz"; }

std::u16string degrees(double v, char16_t sep) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::u16string s;
  for (const char* c = buf; *c; ++c) s += *c == '.' ? sep : static_cast<char16_t>(*c);
  return s + u"\u00B0";
}

}  // namespace

std::optional<FreqMeasurements> measureFreq(std::span<const ValFreqPoint> points, FrequencyAxis axis) {
  if (points.empty()) return std::nullopt;
  size_t peak = 0;
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i].amplitude > points[peak].amplitude) peak = i;
  const double top = points[peak].amplitude;
  if (!(top > 0)) return std::nullopt;
  FreqMeasurements m{peak, top, points[peak].frequency, std::nullopt, std::nullopt, std::nullopt};
  const double level = top / std::sqrt(2.0);
  for (size_t i = peak; i > 0; --i)
    if (points[i - 1].amplitude < level) {
      m.lowerMinus3dB = crossing(points[i], points[i - 1], level, axis);
      break;
    }
  for (size_t i = peak; i + 1 < points.size(); ++i)
    if (points[i + 1].amplitude < level) {
      m.upperMinus3dB = crossing(points[i], points[i + 1], level, axis);
      break;
    }
  if (m.lowerMinus3dB && m.upperMinus3dB) m.bandwidth = *m.upperMinus3dB - *m.lowerMinus3dB;
  return m;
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
  return s;
}

bool PlotMarkers::set(int32_t which, int32_t X, size_t onScreen) {
  if (which < 0 || which > 1 || X < 0) return false;
  const int32_t i = X / kColumnsPerPoint;
  if (static_cast<size_t>(i) >= onScreen) return false;
  index[static_cast<size_t>(which)] = i;
  return true;
}

bool PlotMarkers::setAtFrequency(int32_t which, double hertz, std::span<const ValFreqPoint> onScreen) {
  if (which < 0 || which > 1 || !(hertz > 0) || onScreen.empty()) return false;
  auto distance = [hertz](float f) { return f > 0 ? std::fabs(std::log(f / hertz)) : HUGE_VAL; };
  size_t best = 0;
  for (size_t i = 1; i < onScreen.size(); ++i)
    if (distance(onScreen[i].frequency) < distance(onScreen[best].frequency)) best = i;
  if (distance(onScreen[best].frequency) == HUGE_VAL) return false;
  index[static_cast<size_t>(which)] = static_cast<int32_t>(best);
  return true;
}

std::u16string freqMarkerText(std::span<const ValFreqPoint> points, const PlotMarkers& markers, char16_t separator) {
  std::u16string s;
  const ValFreqPoint* p[2] = {nullptr, nullptr};
  for (size_t k = 0; k < 2; ++k) {
    const auto& i = markers.index[k];
    if (!i || static_cast<size_t>(*i) >= points.size()) continue;
    p[k] = &points[static_cast<size_t>(*i)];
    if (!s.empty()) s += u"\r\n";
    s += (k == 0 ? u"A: f = " : u"B: f = ") + hertz(p[k]->frequency, separator) + u"   I = " +
         amperes(p[k]->amplitude, separator) + u"   " + degrees(p[k]->phase, separator);
  }
  if (p[0] && p[1]) {
    s += u"\r\n\u0394f = " + hertz(static_cast<double>(p[1]->frequency) - p[0]->frequency, separator);
    s += u"   \u0394I = " + amperes(static_cast<double>(p[1]->amplitude) - p[0]->amplitude, separator);
  }
  return s;
}

PlotReferenceLines freqReferenceLines(std::span<const ValFreqPoint> points, const PlotSettings& s) {
  PlotReferenceLines out;
  if (points.empty()) return out;
  Polyline amp, ph;
  for (size_t i = 0; i < points.size(); ++i) {
    const ValFreqPoint& p = points[i];
    int32_t i0 = roundHalfEvenInt32(s.Ipos1 + 75 - p.phase / 2.4).value_or(s.Ipos1 + 75);
    i0 = std::max(std::min(i0, 300), s.Ipos1);
    float r1 = p.amplitude;
    if (s.scale == AmplitudeScale::Logarithmic && r1 != 0.0f) r1 = logDisplayValue(r1, s.Dy1);
    int32_t i2 = roundHalfEvenInt32(s.Ipos1 - static_cast<double>(r1) * 30.0 / s.Dy1).value_or(s.Ipos1);
    i2 = std::min(std::max(i2, 0), s.Ipos1);
    const int32_t x = static_cast<int32_t>(i) * kColumnsPerPoint;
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

std::string freqCsv(std::span<const ValFreqPoint> points) {
  CsvText csv(kFreqCsvHeader);
  for (const ValFreqPoint& p : points) csv.row(p.frequency, p.amplitude, p.phase);
  return csv.text();
}

}  // namespace kv
