// The screen tools of the frequency-response meter (ui/ScreenTools.h): the points of the
// sweep on the screen, markers on them (cleared when a new sweep starts), the held
// reference response (amplitude and phase), the measurements and the CSV of the points.
// The cursor read-out of the window keeps working as it does; a tooltip shows only the
// markers' values, once a marker is set. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "freqmeter/core/PlotTools.h"
#include "ui/ScreenTools.h"

namespace kv {

class TFMesure;

class TFMesureScreenTools final : public ui::ScreenTools {
 public:
  // `w` must have its controls (after FormCreate); it owns this object.
  explicit TFMesureScreenTools(TFMesure& w);

  // A point of the sweep was drawn.
  void pointDrawn();

 protected:
  std::string csv() override;
  std::u16string measureText() override;
  bool holdReference() override;
  bool hasPoints() const override { return !onScreen().empty(); }
  void clearReference() override { reference_.clear(); }
  bool hasReference() const override { return !reference_.empty(); }
  bool hasMarkers() const override { return markers_.any(); }
  bool setMarker(int which, int x) override;
  void clearMarkers() override { markers_.clear(); }
  bool setMarkerAt(int which, double hertz) override { return markers_.setAtFrequency(which, hertz, onScreen()); }
  std::u16string tipText(int x) override;
  std::u16string markerReadings() override;
  bool autoRange() override;
  void compose(uint32_t* pixels, int width, int height) override;
  uint64_t overlayKey() const override;
  bool rightToLeft() const override;

 private:
  std::span<const ValFreqPoint> onScreen() const;
  PlotSettings settings() const;

  TFMesure& w_;  // not ours: owns this object
  PlotMarkers markers_;
  std::vector<ValFreqPoint> reference_;
  int32_t lastColumn_ = 0;  // the plot's i1 at the last point: a smaller one is a new sweep
};

}  // namespace kv
