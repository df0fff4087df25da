#include "timemeter/TMesureScreenTools.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "plugin/LocaleTexts.h"
#include "plugin/ModuleState.h"
#include "plugin/Texts.h"
#include "screen/core/BidiText.h"
#include "timemeter/EngineReport.h"
#include "timemeter/SpectrumView.h"
#include "timemeter/TMesure.h"
#include "screen/core/MarkerReadings.h"
#include "screen/core/RangeChoice.h"
#include "timemeter/core/ScreenMeasure.h"
#include "ui/ImageCanvas.h"

namespace kv {

namespace {

// Cuts at the last dot, so a dot inside the type name survives: "A.B1.Osc" gives "A.B1". An empty
// file name, as when the host record is out of reach, gives "screen".
std::wstring componentName(const TMesure& w) {
  std::wstring name = w.recordingFileName();
  if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos) name.resize(dot);
  return name.empty() ? L"screen" : name;
}

// Copies unit by unit without conversion, which holds because wchar_t is 16 bits wide on Windows.
std::u16string U(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

TMesureScreenTools::TMesureScreenTools(TMesure& w)
    : ScreenTools(w, *w.Image1, componentName(w), [](uint16_t n) { return kv::text(n); }), w_(w) {}

TMesureScreenTools::~TMesureScreenTools() = default;

void TMesureScreenTools::pointDrawn(double Dxt2, double Dt, float current, TraceSweep sweep) {
  const auto a = points_.markerColumn(Marker::A), b = points_.markerColumn(Marker::B);
  points_.add(Dxt2, Dt, current, sweep);
  bool repaint = a != points_.markerColumn(Marker::A) || b != points_.markerColumn(Marker::B);
  // The triggered sweep follows the cyclic display's points only, its hysteresis the range.
  sweep_.setHysteresis(hysteresis());
  if (sweep == TraceSweep::Cyclic && sweep_.add(Dxt2, current, Dt)) repaint = true;
  if (labels()) {
    std::vector<ScaleLabel> now = labelList();
    const bool same = now.size() == shownLabels_.size() &&
                      std::equal(now.begin(), now.end(), shownLabels_.begin(), [](const ScaleLabel& x, const ScaleLabel& y) {
                        return x.text == y.text && x.x == y.x && x.y == y.y;
                      });
    if (!same) repaint = true;
  }
  // The screen repaints only where the trace was drawn: whatever else the overlay shows
  // that moved needs the whole picture.
  if (repaint) image_.overlayChanged();
  if (spectrum_) spectrum_->screenChanged();
  refresh();
}

void TMesureScreenTools::screenCleared() {
  const bool hadOverlay = hasMarkers() || triggerShown() || labels();
  points_.clear();
  sweep_.clear();
  sweepMarkers_.fill(std::nullopt);
  if (hadOverlay) image_.overlayChanged();
  if (spectrum_) spectrum_->screenChanged();
  refresh();
}

bool TMesureScreenTools::rightToLeft() const { return rightToLeftLanguage(module::language()); }

bool TMesureScreenTools::cyclic() const { return w_.TypeAffi && w_.TypeAffi->checked(); }

bool TMesureScreenTools::triggerShown() const { return sweep_.settings().edge != TriggerEdge::Off && cyclic(); }

int32_t TMesureScreenTools::levelRow() const {
  const TVarDll& rec = *w_.PDDllF;
  return currentRow(sweep_.settings().level, rec.Dy1, rec.Ipos1, scale());
}

// Noise within a tenth of a division never triggers twice on one edge.
double TMesureScreenTools::hysteresis() const { return 0.1 * w_.PDDllF->Dy1; }

void TMesureScreenTools::setTrigger(TriggerSettings s) {
  s.hysteresis = hysteresis();
  sweep_.setSettings(s);  // a new setting starts the sweeps over
  image_.overlayChanged();
}

std::vector<ScaleLabel> TMesureScreenTools::labelList() const {
  const TVarDll& rec = *w_.PDDllF;
  return timeScaleLabels(points_, rec.Dt, rec.Dy1, rec.Ipos1, scale(), decimalSeparator(), triggerShown());
}

// The empty screen, as the bitmap resource gives it: what the triggered sweep is drawn
// over (the meter's picture holds the cyclic display's own trace).
bool TMesureScreenTools::loadBackground() {
  if (!background_.empty()) return true;
  HBITMAP bmp = static_cast<HBITMAP>(LoadImageW(module::instance(), ui::kScreenBitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bmp) return false;
  BITMAP info{};
  GetObjectW(bmp, sizeof info, &info);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = info.bmWidth;
  bi.bmiHeader.biHeight = -info.bmHeight;  // top-down, as the overlay's pixels
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> px(static_cast<size_t>(info.bmWidth) * static_cast<size_t>(info.bmHeight));
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, bmp, 0, static_cast<UINT>(info.bmHeight), px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(bmp);
  if (rows != info.bmHeight) return false;
  for (uint32_t& p : px) p &= 0xFFFFFFu;
  background_ = std::move(px);
  backgroundWidth_ = info.bmWidth;
  backgroundHeight_ = info.bmHeight;
  return true;
}

TraceScale TMesureScreenTools::scale() const {
  // log1 is null until FormCreate has made the controls; the scale counts as linear until then.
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
  // With nothing to hold, the earlier reference stays in place.
  if (ref.empty()) return false;
  reference_ = ref;
  return true;
}

bool TMesureScreenTools::hasMarkers() const {
  return markerColumn(Marker::A) || markerColumn(Marker::B);
}

bool TMesureScreenTools::setMarker(int which, int x) {
  const Marker m = which ? Marker::B : Marker::A;
  if (!triggerShown()) return points_.setMarker(m, x);
  // On the triggered sweep a marker stays in its column, as the trace stands still there,
  // and reads the point of the sweep shown in that column.
  const SweepPoint* best = nullptr;
  for (const SweepPoint& p : sweep_.shown())
    if (std::abs(p.column - x) <= kMarkerReach && (!best || std::abs(p.column - x) < std::abs(best->column - x))) best = &p;
  if (!best) return false;
  sweepMarkers_[static_cast<size_t>(m)] = best->column;
  return true;
}

const SweepPoint* TMesureScreenTools::sweepPointAt(int32_t column) const {
  for (const SweepPoint& p : sweep_.shown())
    if (p.column == column) return &p;
  return nullptr;
}

std::optional<int32_t> TMesureScreenTools::markerColumn(Marker m) const {
  if (!triggerShown()) return points_.markerColumn(m);
  const auto& c = sweepMarkers_[static_cast<size_t>(m)];
  return c && sweepPointAt(*c) ? c : std::nullopt;
}

const ScreenPoint* TMesureScreenTools::markedPoint(Marker m) {
  if (!triggerShown()) return points_.markerPoint(m);
  const auto c = markerColumn(m);
  const SweepPoint* p = c ? sweepPointAt(*c) : nullptr;
  if (!p) return nullptr;
  ScreenPoint& out = markedCopies_[static_cast<size_t>(m)];
  out = ScreenPoint{p->time, p->current, 0};
  return &out;
}

std::u16string TMesureScreenTools::tipText(int x) {
  // While the triggered sweep is shown, the point under the pointer is the sweep's.
  std::optional<ScreenPoint> swept;
  if (triggerShown())
    for (const SweepPoint& p : sweep_.shown())
      if (p.column == x) swept = ScreenPoint{p.time, p.current, 0};
  const ScreenPoint* under = triggerShown() ? (swept ? &*swept : nullptr) : points_.at(x);
  return timeTooltipText(under, markedPoint(Marker::A), markedPoint(Marker::B),
                         decimalSeparator(), [](int32_t H, int32_t M, int32_t S, int32_t Ms) {
                           return U(longTimeText(H, M, S, Ms));
                         });
}

std::u16string TMesureScreenTools::markerReadings() {
  auto reading = [this](Marker m) -> std::optional<MarkerReading> {
    const ScreenPoint* p = markedPoint(m);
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
  const TVarDll& rec0 = *w_.PDDllF;
  if (triggerShown() && loadBackground() && backgroundWidth_ == width && backgroundHeight_ == height) {
    std::copy(background_.begin(), background_.end(), pixels);
    const std::vector<Polyline> lines = sweepLines(sweep_.shown(), rec0.Dy1, rec0.Ipos1, scale());
    drawUnder(view, lines, kPixelWhite, {});
    drawLevelMark(view, levelRow());
  }
  if (labels()) {
    shownLabels_ = labelList();
    const uint32_t keep[] = {kPixelWhite};
    drawLabels(view, shownLabels_, kOverlayLabel, keep);
  }
  if (!reference_.empty()) {
    const TVarDll& rec = *w_.PDDllF;
    const std::vector<Polyline> lines = timeReferenceLines(reference_, rec.Dy1, rec.Ipos1, scale());
    const uint32_t keep[] = {kPixelWhite};
    drawUnder(view, lines, kOverlayReference, keep);
  }
  for (Marker m : {Marker::A, Marker::B})
    if (const auto c = markerColumn(m)) drawMarkerLine(view, *c, kOverlayMarker);
}

uint64_t TMesureScreenTools::overlayKey() const {
  const TVarDll& rec = *w_.PDDllF;
  return std::bit_cast<uint64_t>(rec.Dy1) * 31u + static_cast<uint64_t>(static_cast<uint32_t>(rec.Ipos1)) * 2u +
         (scale() == TraceScale::Logarithmic ? 1u : 0u) + (cyclic() ? 1u << 20 : 0u) +
         std::bit_cast<uint64_t>(rec.Dt) * 7u;
}

void TMesureScreenTools::appendMeterItems(HMENU menu) {
  using namespace ui;
  using namespace ui::screentxt;
  appendItem(menu, kCmdSpectrum, screentxt::Spectrum);
  HMENU t = CreatePopupMenu();
  const TriggerSettings& s = sweep_.settings();
  const auto radio = [&](bool on) { return on ? MF_CHECKED : 0u; };
  appendItem(t, kCmdTriggerOff, TriggerOff, radio(s.edge == TriggerEdge::Off));
  appendItem(t, kCmdTriggerRising, RisingEdge, radio(s.edge == TriggerEdge::Rising));
  appendItem(t, kCmdTriggerFalling, FallingEdge, radio(s.edge == TriggerEdge::Falling));
  AppendMenuW(t, MF_SEPARATOR, 0, nullptr);
  appendItem(t, kCmdTriggerAuto, TriggerAuto, radio(s.wait == TriggerWait::Auto));
  appendItem(t, kCmdTriggerNormal, TriggerNormal, radio(s.wait == TriggerWait::Normal));
  AppendMenuW(t, MF_SEPARATOR, 0, nullptr);
  appendItem(t, kCmdTriggerLevel, LevelMiddle, hasPoints() ? 0 : MF_GRAYED);
  appendSubmenu(menu, t, Trigger);  // the menu owns it now
}

std::optional<bool> TMesureScreenTools::runMeterCommand(unsigned command, LPARAM arg) {
  using namespace ui;
  TriggerSettings s = sweep_.settings();
  switch (command) {
    case kCmdTriggerOff: s.edge = TriggerEdge::Off; break;
    case kCmdTriggerRising: s.edge = TriggerEdge::Rising; break;
    case kCmdTriggerFalling: s.edge = TriggerEdge::Falling; break;
    case kCmdTriggerAuto: s.wait = TriggerWait::Auto; break;
    case kCmdTriggerNormal: s.wait = TriggerWait::Normal; break;
    case kCmdTriggerLevel:
      if (arg) {
        const double level = *reinterpret_cast<const double*>(arg);
        if (!std::isfinite(level)) return false;
        s.level = level;
      } else {
        const std::vector<ScreenPoint> pts = points_.inOrder();
        if (pts.empty()) return false;
        const auto [lo, hi] = std::minmax_element(pts.begin(), pts.end(),
                                                  [](const ScreenPoint& x, const ScreenPoint& y) { return x.current < y.current; });
        s.level = (static_cast<double>(lo->current) + hi->current) / 2;
      }
      break;
    default: {
      if (command < kCmdSpectrum || command > kCmdSpectrumSave) return std::nullopt;
      if (!spectrum_) {
        spectrum_ = std::make_unique<SpectrumView>(
            w_.hwnd(), [](uint16_t n) { return kv::text(n); },
            [this] {
              std::vector<TimeSample> out;
              for (const ScreenPoint& p : points_.inOrder()) out.push_back({p.time, p.current});
              // The cyclic display's columns are not in time order once it has wrapped.
              std::sort(out.begin(), out.end(), [](const TimeSample& x, const TimeSample& y) { return x.time < y.time; });
              return out;
            },
            [this] { return w_.recordingFileName(); });
      }
      return spectrum_->run(command, reinterpret_cast<const wchar_t*>(arg));
    }
  }
  setTrigger(s);
  return true;
}

bool TMesureScreenTools::pressAt(int x, int y) {
  return triggerShown() && x >= kTraceColumns - kLevelTabColumns && x < kTraceColumns + 10 && std::abs(y - levelRow()) <= 4;
}

void TMesureScreenTools::dragTo(int, int y) {
  const TVarDll& rec = *w_.PDDllF;
  TriggerSettings s = sweep_.settings();
  s.level = rowCurrent(std::clamp(y, 0, kTraceBottomRow), rec.Dy1, rec.Ipos1, scale());
  setTrigger(s);
}

const wchar_t* TMesureScreenTools::meterText(WPARAM which) {
  if (!spectrum_) return nullptr;
  if (which == 3) return spectrum_->figures().c_str();
  if (which == 4) return spectrum_->csvText().c_str();
  return nullptr;
}

}  // namespace kv
