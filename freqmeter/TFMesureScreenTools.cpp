#include "freqmeter/TFMesureScreenTools.h"

#include <bit>

#include "freqmeter/TFMesure.h"
#include "plugin/LocaleTexts.h"
#include "plugin/ModuleState.h"
#include "plugin/Texts.h"
#include "screen/core/BidiText.h"
#include "screen/core/MarkerReadings.h"
#include "screen/core/RangeChoice.h"

namespace kv {

namespace {

std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// A caption ending in a blank leaves an empty name, hence the fallback word.
std::wstring componentName(const TFMesure& w) {
  const std::u16string c = w.captionText();
  // The caption ends in the component's type name and rank: "<text 188> Ins1".
  const size_t blank = c.find_last_of(u' ');
  const std::u16string name = blank == std::u16string::npos ? c : c.substr(blank + 1);
  return name.empty() ? L"response" : std::wstring(name.begin(), name.end());
}

}  // namespace

TFMesureScreenTools::TFMesureScreenTools(TFMesure& w)
    : ScreenTools(w, *w.Image1, componentName(w), [](uint16_t n) { return kv::text(n); }), w_(w) {}

void TFMesureScreenTools::pointDrawn() {
  // i1 grows by 3 per point, so a drop, such as from 360 to 3, reveals a restart.
  if (w_.plot_.i1 < lastColumn_ && markers_.any()) {  // a new sweep cleared the screen
    markers_.clear();
    image_.overlayChanged();  // the sweep's first point repaints only what it undoes
  }
  lastColumn_ = w_.plot_.i1;
  refresh();
}

bool TFMesureScreenTools::rightToLeft() const { return rightToLeftLanguage(module::language()); }

// The span aliases the window's records: the next sweep overwrites them in place, so copy whatever
// must last.
std::span<const ValFreqPoint> TFMesureScreenTools::onScreen() const {
  return std::span<const ValFreqPoint>(w_.plot_.ValFreq.data(), plottedPoints(w_.plot_.i1));
}

PlotSettings TFMesureScreenTools::settings() const {
  PlotSettings s;
  s.Ipos1 = w_.PDDllF->Ipos1;
  s.Dy1 = w_.Dy1;
  s.axis = w_.linearChecked() ? FrequencyAxis::Linear : FrequencyAxis::Logarithmic;
  s.scale = w_.log1 && w_.log1->checked() ? AmplitudeScale::Logarithmic : AmplitudeScale::Linear;
  s.Fq = w_.PDDllF->Fq;
  s.iHaut = w_.PDDllF->iHaut;
  return s;
}

std::string TFMesureScreenTools::csv() { return freqCsv(onScreen()); }

std::u16string TFMesureScreenTools::measureText() {
  using namespace ui::screentxt;
  const FreqMeasureLabels labels{U(text(Peak)),     U(text(PeakFrequency)), U(text(Lower3dB)),
                                 U(text(Upper3dB)), U(text(Bandwidth)),     U(text(NotOnScreen)),
                                 U(text(Quality)),  U(text(GroupDelay))};
  return freqMeasureText(measureFreq(onScreen()), labels, U(text(NoPoint)), decimalSeparator());
}

bool TFMesureScreenTools::holdReference() {
  const auto pts = onScreen();
  // With nothing plotted, an earlier reference stays held.
  if (pts.empty()) return false;
  reference_.assign(pts.begin(), pts.end());
  return true;
}

bool TFMesureScreenTools::setMarker(int which, int x) { return markers_.set(which, x, onScreen().size()); }

std::u16string TFMesureScreenTools::tipText(int x) {
  if (!markers_.any()) return {};
  std::optional<size_t> cursor;
  if (x >= 0) cursor = static_cast<size_t>(x / kColumnsPerPoint);  // the point the cursor read-out shows
  return freqMarkerText(onScreen(), markers_, decimalSeparator(), cursor);
}

std::u16string TFMesureScreenTools::markerReadings() {
  const auto pts = onScreen();
  auto reading = [&](size_t k) -> std::optional<MarkerReading> {
    const auto& i = markers_.index[k];
    if (!i || static_cast<size_t>(*i) >= pts.size()) return std::nullopt;
    const ValFreqPoint& p = pts[static_cast<size_t>(*i)];
    return MarkerReading{p.frequency, p.amplitude, p.phase};
  };
  return markerReadingsText(reading(0), reading(1), MarkerAxis::Frequency, decimalSeparator());
}

bool TFMesureScreenTools::autoRange() {
  std::vector<double> values;
  for (const ValFreqPoint& p : onScreen()) values.push_back(p.amplitude);
  const PlotSettings s = settings();
  // The zero line stays: the phase band lies below it.
  const std::optional<RangeChoice> c =
      chooseRange(values, s.scale == AmplitudeScale::Logarithmic ? RangeDisplay::Logarithmic : RangeDisplay::Linear,
                  ZeroLineChoice::Keep, s.Ipos1);
  if (!c) return false;
  if (w_.DivW->down() != c->divider) w_.DivW->click();
  w_.CurRotaV1->setPosition(rangeKnobPosition(c->IDy));
  return true;
}

void TFMesureScreenTools::compose(uint32_t* pixels, int width, int height) {
  const PixelView view{pixels, width, height};
  if (!reference_.empty()) {
    const PlotReferenceLines lines = freqReferenceLines(reference_, settings());
    const uint32_t keep[] = {kPixelWhite, kPixelRed};
    drawUnder(view, lines.amplitude, kOverlayReference, keep);
    drawUnder(view, lines.phase, kOverlayReferencePhase, keep);
  }
  if (labels()) {
    const std::vector<ScaleLabel> l = freqScaleLabels(settings(), decimalSeparator());
    const uint32_t keep[] = {kPixelWhite, kPixelRed};
    drawLabels(view, l, kOverlayLabel, keep);
  }
  const size_t n = onScreen().size();
  for (const auto& i : markers_.index)
    if (i && static_cast<size_t>(*i) < n) drawMarkerLine(view, PlotMarkers::column(*i), kOverlayMarker);
}

uint64_t TFMesureScreenTools::overlayKey() const {
  const PlotSettings s = settings();
  return std::bit_cast<uint64_t>(s.Dy1) * 31u + static_cast<uint64_t>(static_cast<uint32_t>(s.Ipos1)) * 2u +
         (s.scale == AmplitudeScale::Logarithmic ? 1u : 0u) + (s.axis == FrequencyAxis::Linear ? 1u << 20 : 0u) +
         std::bit_cast<uint64_t>(s.Fq) * 7u + static_cast<uint64_t>(s.iHaut) * 13u;
}

}  // namespace kv
