// What kvhost says on stderr while a run goes on: the simulated time (or frequency)
// reached, the points, the points per second and the time left. A run that ends within a
// couple of seconds says nothing; on a terminal the report is one line written over
// itself, otherwise a line at every tenth of the run; a run whose estimate is over ten
// minutes says so once, as soon as there is an estimate. Portable.
#pragma once

#include <cstddef>
#include <string>

namespace kv::host {

struct ProgressSample {
  double wall = 0;          // seconds since the run was started
  double reached = 0;       // simulated time (s) or frequency (Hz) reached
  std::size_t points = 0;   // points so far
};

class RunProgress {
 public:
  // A run from `start` to `span` of what `unit` measures ("s" or "Hz"); `logarithmic`: a
  // sweep whose share done is the share of its decades. `terminal`: stderr is one.
  // `what` names the run in each line ("the reference run: "), empty for the run itself.
  RunProgress(double start, double span, const char* unit, bool logarithmic, bool terminal, std::string what = {});

  // What to write for this sample (empty when nothing is due). Samples come in time order.
  std::string update(const ProgressSample& s);
  // What ends the report when the run has ended: clears the terminal's line.
  std::string finish();
  double span() const { return span_; }

  static constexpr double kQuietSeconds = 2;      // runs shorter than this say nothing
  static constexpr double kEstimateAfter = 1;     // seconds of points before an estimate
  static constexpr double kLongRunSeconds = 600;  // an estimate above this is said at once

 private:
  double share(double reached) const;  // 0 … 1 of the run done
  std::string line(const ProgressSample& s, double left) const;

  double start_, span_;
  const char* unit_;
  bool log_, terminal_;
  std::string what_;
  double firstPointWall_ = -1;  // when the first point came
  double firstShare_ = 0;       // the share done then
  std::size_t firstPoints_ = 0;
  int tenthsSaid_ = 0;
  bool longSaid_ = false;
  std::size_t shownWidth_ = 0;  // of the terminal line now shown
  double lastWrite_ = -1;       // when it was written
};

// "2 h 05 min", "3 min 20 s", "12 s": a duration for a person.
std::string durationText(double seconds);

}  // namespace kv::host
