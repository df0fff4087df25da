#include "timemeter/TMesureScreenTools.h"

#include <bit>

#include "plugin/LocaleTexts.h"
#include "plugin/Texts.h"
#include "timemeter/EngineReport.h"
#include "timemeter/TMesure.h"
#include "screen/core/MarkerReadings.h"
#include "screen/core/RangeChoice.h"
#include "timemeter/core/ScreenMeasure.h"

namespace kv {

namespace {

std::wstring componentName(const TMesure& w) {
  std::wstring name = w.recordingFileName();
  if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
  return name.empty() ? L"screen" : name;
}

std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

TMesureScreenTools::TMesureScreenTools(TMesure& w)
    : ScreenTools(w, *w.Image1, componentName(w), [](uint16_t n) { return text(n); }), w_(w) {}

void TMesureScreenTools::pointDrawn(double Dxt2, double Dt, float current, TraceSweep sweep) {
  const auto a = points_.markerColumn(Marker::A), b = points_.markerColumn(Marker::B);
  points_.add(Dxt2, Dt, current, sweep);
  // The screen repaints only where the trace was drawn: moved or dropped markers need more.
  if (a != points_.markerColumn(Marker::A) || b != points_.markerColumn(Marker::B)) image_.overlayChanged();
  refresh();
}

void TMesureScreenTools::screenCleared() {
  const bool hadMarkers = hasMarkers();
  points_.clear();
  if (hadMarkers) image_.overlayChanged();
  refresh();
}

TraceScale TMesureScreenTools::scale() const {
  return w_.log1 && w_.log1->checked() ? TraceScale::Logarithmic : TraceScale::Linear;
}

std::string TMesureScreenTools::csv() {
  const std::vector<ScreenPoint> pts = points_.inOrder();
  return timeCsv(pts);
}

std::u16string TMesureScreenTools::measureText() {
  using namespace ui::screentxt;
  const TimeMeasureLabels labels{U(text(Points)), U(text(Minimum)), U(text(Maximum)),
                                 U(text(Mean)),   U(text(Rms)),     U(text(PeakToPeak))};
  const std::vector<ScreenPoint> pts = points_.inOrder();
  return timeMeasureText(measureTime(pts), labels, U(text(NoPoint)), decimalSeparator());
}

bool TMesureScreenTools::holdReference() {
  TimeReference ref = holdTimeReference(points_);
  if (ref.empty()) return false;
  reference_ = ref;
  return true;
}

bool TMesureScreenTools::hasMarkers() const {
  return points_.markerColumn(Marker::A) || points_.markerColumn(Marker::B);
}

bool TMesureScreenTools::setMarker(int which, int x) { return points_.setMarker(which ? Marker::B : Marker::A, x); }

std::u16string TMesureScreenTools::tipText(int x) {
  return timeTooltipText(points_.at(x), points_.markerPoint(Marker::A), points_.markerPoint(Marker::B),
                         decimalSeparator(), [](int32_t H, int32_t M, int32_t S, int32_t Ms) {
                           return U(longTimeText(H, M, S, Ms));
                         });
}

std::u16string TMesureScreenTools::markerReadings() {
  auto reading = [this](Marker m) -> std::optional<MarkerReading> {
    const ScreenPoint* p = points_.markerPoint(m);
    if (!p) return std::nullopt;
    return MarkerReading{p->time, p->current, std::nullopt};
  };
  return markerReadingsText(reading(Marker::A), reading(Marker::B), MarkerAxis::Time, decimalSeparator());
}

bool TMesureScreenTools::autoRange() {
  std::vector<double> values;
  for (const ScreenPoint& p : points_.inOrder()) values.push_back(p.current);
  const std::optional<RangeChoice> c =
      chooseRange(values, scale() == TraceScale::Logarithmic ? RangeDisplay::Logarithmic : RangeDisplay::Linear,
                  ZeroLineChoice::Free, w_.PDDllF->Ipos1);
  if (!c) return false;
  // The knobs' own handlers set the range, the read-outs and the saved settings.
  if (w_.DivW->down() != c->divider) w_.DivW->click();
  w_.CurRotaV1->setPosition(rangeKnobPosition(c->IDy));
  w_.V50A1->setPosition(positionKnobOfRow(c->zeroRow));
  return true;
}

void TMesureScreenTools::compose(uint32_t* pixels, int width, int height) {
  const PixelView view{pixels, width, height};
  if (!reference_.empty()) {
    const TVarDll& rec = *w_.PDDllF;
    const std::vector<Polyline> lines = timeReferenceLines(reference_, rec.Dy1, rec.Ipos1, scale());
    const uint32_t keep[] = {kPixelWhite};
    drawUnder(view, lines, kOverlayReference, keep);
  }
  for (Marker m : {Marker::A, Marker::B})
    if (const auto c = points_.markerColumn(m)) drawMarkerLine(view, *c, kOverlayMarker);
}

uint64_t TMesureScreenTools::overlayKey() const {
  const TVarDll& rec = *w_.PDDllF;
  return std::bit_cast<uint64_t>(rec.Dy1) * 31u + static_cast<uint64_t>(static_cast<uint32_t>(rec.Ipos1)) * 2u +
         (scale() == TraceScale::Logarithmic ? 1u : 0u);
}

}  // namespace kv
