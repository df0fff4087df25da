// The trigger of the cyclic display: each sweep of 300 columns starts where the current
// crosses a level on a chosen edge, so that a periodic trace stands still. It follows the
// points as the meter draws them and keeps its own sweeps; the meter's trace memory and
// picture are the meter's and stay as the cyclic display leaves them. Portable; window
// thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "timemeter/core/Trace.h"

namespace kv {

enum class TriggerEdge { Off, Rising, Falling };
enum class TriggerWait {
  Auto,    // no crossing within one sweep's time: sweep anyway from the next point
  Normal,  // wait for a crossing, however long
};

struct TriggerSettings {
  TriggerEdge edge = TriggerEdge::Off;
  double level = 0;       // amperes
  double hysteresis = 0;  // amperes: the current must first lie this far on the other side
  TriggerWait wait = TriggerWait::Auto;
};

// One point of a sweep: its column from the sweep's start (0 … 299), its simulated time
// and its true current.
struct SweepPoint {
  int32_t column;
  float current;
  double time = 0;
};

class TriggeredSweep {
 public:
  void setSettings(const TriggerSettings& s);
  const TriggerSettings& settings() const { return settings_; }
  // A new hysteresis (the range changed) without starting the sweeps over.
  void setHysteresis(double amperes) { settings_.hysteresis = amperes; }

  // The next point drawn on time base `Dt` (seconds per division). Returns true when the
  // sweep to show changed (a sweep completed, or the first one grew).
  bool add(double time, float current, double Dt);
  // The screen was cleared (power-on, playback, a new time base): no sweep is left.
  void clear();

  // What the display shows: the last complete sweep, or while there is none the one
  // being captured. Columns increase.
  const std::vector<SweepPoint>& shown() const;
  // Sweeps completed since the last clear, and of those started by a crossing.
  uint64_t sweeps() const { return sweeps_; }
  uint64_t triggered() const { return triggered_; }
  // The time of the crossing that started the sweep being shown (interpolated between
  // the two points around it); none for a sweep that auto started.
  std::optional<double> shownStart() const { return last_.empty() ? captureStart_ : shownStart_; }

 private:
  void start(double t0, bool byCrossing);

  TriggerSettings settings_;
  bool armed_ = false;        // the current was beyond the hysteresis on the far side
  bool capturing_ = false;
  double t0_ = 0;             // the capture's start time
  bool byCrossing_ = false;
  double waitingSince_ = 0;   // time of the first point after the last sweep ended
  bool waiting_ = false;
  std::optional<double> lastTime_;
  float lastCurrent_ = 0;
  std::vector<SweepPoint> capture_, last_;
  std::optional<double> shownStart_, captureStart_;
  uint64_t sweeps_ = 0, triggered_ = 0;
};

// The crossing detector on its own, as the sweep uses it: the index of each point at which
// the trace crosses `s.level` on `s.edge` (the point on or past the level, after the trace
// had been beyond the hysteresis on the other side, so that noise smaller than the
// hysteresis never triggers twice on one edge).
std::vector<size_t> triggerCrossings(const std::vector<float>& currents, const TriggerSettings& s);

}  // namespace kv
