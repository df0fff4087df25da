#include "timemeter/core/Trigger.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The arming and crossing rule shared by the sweep and the detector: true when `current`
// is the point of a crossing.
bool crossingStep(const TriggerSettings& s, bool& armed, float current) {
  const double v = current;
  if (s.edge == TriggerEdge::Rising) {
    if (v < s.level - s.hysteresis) armed = true;
    else if (armed && v >= s.level) {
      armed = false;
      return true;
    }
  } else if (s.edge == TriggerEdge::Falling) {
    if (v > s.level + s.hysteresis) armed = true;
    else if (armed && v <= s.level) {
      armed = false;
      return true;
    }
  }
  return false;
}

constexpr double kColumnsPerDivision = 30.0;

}  // namespace

void TriggeredSweep::setSettings(const TriggerSettings& s) {
  settings_ = s;
  clear();
}

void TriggeredSweep::clear() {
  armed_ = capturing_ = waiting_ = byCrossing_ = false;
  lastTime_.reset();
  capture_.clear();
  last_.clear();
  shownStart_.reset();
  captureStart_.reset();
  sweeps_ = triggered_ = 0;
}

void TriggeredSweep::start(double t0, bool byCrossing) {
  capturing_ = true;
  waiting_ = false;
  t0_ = t0;
  byCrossing_ = byCrossing;
  capture_.clear();
  captureStart_ = byCrossing ? std::optional<double>(t0) : std::nullopt;
}

bool TriggeredSweep::add(double time, float current, double Dt) {
  if (settings_.edge == TriggerEdge::Off || !(Dt > 0) || !std::isfinite(time)) return false;
  const std::optional<double> prevTime = lastTime_;
  const float prevCurrent = lastCurrent_;
  lastTime_ = time;
  lastCurrent_ = current;
  auto column = [&](double t) { return roundHalfEvenInt32((time - t) * kColumnsPerDivision / Dt).value_or(kCyclicColumns); };
  bool changed = false;
  if (capturing_) {
    const int32_t c = column(t0_);
    if (c < kCyclicColumns) {
      crossingStep(settings_, armed_, current);  // within a sweep a crossing starts nothing
      capture_.push_back({std::max(c, 0), current, time});
      return last_.empty();  // the capture is what shows until a sweep is complete
    }
    last_ = capture_;
    shownStart_ = captureStart_;
    ++sweeps_;
    if (byCrossing_) ++triggered_;
    capturing_ = false;
    changed = true;
  }
  if (!waiting_) {
    waiting_ = true;
    waitingSince_ = time;
  }
  if (crossingStep(settings_, armed_, current)) {
    // The crossing lies between the previous point and this one.
    double tc = time;
    const double a = prevCurrent, b = current;
    if (prevTime && a != b && time > *prevTime) {
      const double u = (settings_.level - a) / (b - a);
      if (u >= 0 && u <= 1) tc = *prevTime + u * (time - *prevTime);
    }
    start(tc, true);
  } else if (settings_.wait == TriggerWait::Auto &&
             (time - waitingSince_) * kColumnsPerDivision / Dt >= kCyclicColumns) {
    start(time, false);
  } else {
    return changed;
  }
  capture_.push_back({std::clamp(column(t0_), 0, kCyclicColumns - 1), current, time});
  return changed || last_.empty();
}

const std::vector<SweepPoint>& TriggeredSweep::shown() const { return last_.empty() ? capture_ : last_; }

std::vector<size_t> triggerCrossings(const std::vector<float>& currents, const TriggerSettings& s) {
  std::vector<size_t> out;
  bool armed = false;
  for (size_t i = 0; i < currents.size(); ++i)
    if (crossingStep(s, armed, currents[i])) out.push_back(i);
  return out;
}

}  // namespace kv
