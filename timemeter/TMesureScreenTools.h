// The screen tools of the time-domain meter (ui/ScreenTools.h): the points on the screen
// with their exact values, followed point by point as the trace draws them; the markers on
// those points; the held reference trace; the measurements, the tooltip and the CSV of the
// screen. The window tells it of every drawn point and every clear of the screen.
// Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "timemeter/core/ScreenOverlay.h"
#include "timemeter/core/ScreenPoints.h"
#include "timemeter/core/Trace.h"
#include "ui/ScreenTools.h"

namespace kv {

class TMesure;

class TMesureScreenTools final : public ui::ScreenTools {
 public:
  // `w` must have its controls (after FormCreate); it owns this object.
  explicit TMesureScreenTools(TMesure& w);

  // A point was drawn: `current` is the true current (before the logarithmic display).
  void pointDrawn(double Dxt2, double Dt, float current, TraceSweep sweep);
  // The screen picture was reloaded as a new screen (power-on, playback, a new time base).
  void screenCleared();

  const ScreenPoints& points() const { return points_; }

 protected:
  std::string csv() override;
  std::u16string measureText() override;
  bool holdReference() override;
  bool hasPoints() const override { return points_.count() > 0; }
  void clearReference() override { reference_ = TimeReference{}; }
  bool hasReference() const override { return !reference_.empty(); }
  bool hasMarkers() const override;
  bool setMarker(int which, int x) override;
  void clearMarkers() override { points_.clearMarkers(); }
  bool setMarkerAt(int which, double seconds) override {
    return points_.setMarkerAtTime(which ? Marker::B : Marker::A, seconds);
  }
  std::u16string tipText(int x) override;
  std::u16string markerReadings() override;
  bool autoRange() override;
  void compose(uint32_t* pixels, int width, int height) override;
  uint64_t overlayKey() const override;

 private:
  TraceScale scale() const;

  TMesure& w_;  // not ours: owns this object
  ScreenPoints points_;
  TimeReference reference_;
};

}  // namespace kv
