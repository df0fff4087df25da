// The screen tools of the time-domain meter (ui/ScreenTools.h): the points on the screen
// with their exact values, followed point by point as the trace draws them; the markers on
// those points; the held reference trace; the measurements, the tooltip and the CSV of the
// screen; the scale labels; the trigger of the cyclic display, whose sweeps the overlay
// draws over an empty screen of its own (the meter's picture and MesVI stay as the cyclic
// display leaves them); the spectrum window. The window tells it of every drawn point and
// every clear of the screen. Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "timemeter/core/ScreenOverlay.h"
#include "timemeter/core/ScreenPoints.h"
#include "timemeter/core/Trace.h"
#include "timemeter/core/Trigger.h"
#include "ui/ScreenTools.h"

namespace kv {

class TMesure;
class SpectrumView;

class TMesureScreenTools final : public ui::ScreenTools {
 public:
  // `w` must have its controls (after FormCreate); it owns this object.
  explicit TMesureScreenTools(TMesure& w);
  ~TMesureScreenTools() override;

  // A point was drawn: `current` is the true current (before the logarithmic display).
  void pointDrawn(double Dxt2, double Dt, float current, TraceSweep sweep);
  // The screen picture was reloaded as a new screen (power-on, playback, a new time base).
  void screenCleared();

  const ScreenPoints& points() const { return points_; }
  const TriggeredSweep& sweep() const { return sweep_; }

 protected:
  std::string csv() override;
  std::u16string measureText() override;
  bool holdReference() override;
  bool hasPoints() const override { return points_.count() > 0; }
  void clearReference() override { reference_ = TimeReference{}; }
  bool hasReference() const override { return !reference_.empty(); }
  bool hasMarkers() const override;
  bool setMarker(int which, int x) override;
  void clearMarkers() override {
    points_.clearMarkers();
    sweepMarkers_.fill(std::nullopt);
  }
  bool setMarkerAt(int which, double seconds) override {
    return points_.setMarkerAtTime(which ? Marker::B : Marker::A, seconds);
  }
  std::u16string tipText(int x) override;
  std::u16string markerReadings() override;
  bool autoRange() override;
  void compose(uint32_t* pixels, int width, int height) override;
  uint64_t overlayKey() const override;
  bool rightToLeft() const override;
  void appendMeterItems(HMENU menu) override;
  std::optional<bool> runMeterCommand(unsigned command, LPARAM arg) override;
  bool meterOverlay() const override { return triggerShown(); }
  bool pressAt(int x, int y) override;
  void dragTo(int x, int y) override;
  const wchar_t* meterText(WPARAM which) override;

 private:
  TraceScale scale() const;
  bool cyclic() const;
  bool triggerShown() const;  // a trigger is set and the display is cyclic
  // Where marker `m` is drawn and the point it reads: on the screen its point's, on the
  // triggered sweep its column's (the copy lives until the next call).
  std::optional<int32_t> markerColumn(Marker m) const;
  const ScreenPoint* markedPoint(Marker m);
  const SweepPoint* sweepPointAt(int32_t column) const;
  int32_t levelRow() const;
  double hysteresis() const;
  void setTrigger(TriggerSettings s);
  bool loadBackground();
  std::vector<ScaleLabel> labelList() const;

  TMesure& w_;  // not ours: owns this object
  ScreenPoints points_;
  TimeReference reference_;
  TriggeredSweep sweep_;
  std::array<std::optional<int32_t>, 2> sweepMarkers_{};  // the markers' columns on the triggered sweep
  std::array<ScreenPoint, 2> markedCopies_{};
  std::vector<uint32_t> background_;  // the empty screen picture, for the triggered sweep
  int32_t backgroundWidth_ = 0, backgroundHeight_ = 0;
  std::vector<ScaleLabel> shownLabels_;  // the labels last drawn: redrawn when they change
  std::unique_ptr<SpectrumView> spectrum_;
};

}  // namespace kv
