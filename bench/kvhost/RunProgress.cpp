#include "bench/kvhost/RunProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "screen/core/Engineering.h"

namespace kv::host {

namespace {
constexpr double kTerminalEvery = 0.25;  // seconds between rewrites of the terminal line
}

std::string durationText(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "an unknown time";
  const auto s = static_cast<long long>(std::llround(seconds));
  char buf[64];
  if (s >= 86400 * 2) std::snprintf(buf, sizeof buf, "%lld days %lld h", s / 86400, s % 86400 / 3600);
  else if (s >= 3600) std::snprintf(buf, sizeof buf, "%lld h %02lld min", s / 3600, s % 3600 / 60);
  else if (s >= 60) std::snprintf(buf, sizeof buf, "%lld min %02lld s", s / 60, s % 60);
  else if (seconds >= 10) std::snprintf(buf, sizeof buf, "%lld s", s);
  else std::snprintf(buf, sizeof buf, "%.2g s", seconds);
  return buf;
}

RunProgress::RunProgress(double start, double span, const char* unit, bool logarithmic, bool terminal, std::string what)
    : start_(start), span_(span), unit_(unit), log_(logarithmic), terminal_(terminal), what_(std::move(what)) {}

double RunProgress::share(double reached) const {
  double f;
  if (log_) f = reached > start_ && span_ > start_ ? std::log(reached / start_) / std::log(span_ / start_) : 0;
  else f = span_ > start_ ? (reached - start_) / (span_ - start_) : 0;
  return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

std::string RunProgress::line(const ProgressSample& s, double left) const {
  const double since = s.wall - firstPointWall_;
  std::string t = "kvhost: " + what_ + engineeringUtf8(s.reached, unit_) + " of " + engineeringUtf8(span_, unit_) + " (" +
                  std::to_string(static_cast<int>(share(s.reached) * 100)) + " %), " + std::to_string(s.points) +
                  (s.points == 1 ? " point" : " points");
  if (firstPointWall_ >= 0 && since >= kEstimateAfter) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", static_cast<double>(s.points - firstPoints_) / since);
    t += std::string(", ") + rate + " points/s";
    if (left >= 0) t += left < 0.5 ? std::string(", under a second left") : ", about " + durationText(left) + " left";
  }
  return t;
}

std::string RunProgress::update(const ProgressSample& s) {
  if (s.points > 0 && firstPointWall_ < 0) {
    firstPointWall_ = s.wall;
    firstShare_ = share(s.reached);
    firstPoints_ = s.points;
  }
  const double done = share(s.reached);
  double left = -1;
  if (firstPointWall_ >= 0 && s.wall - firstPointWall_ >= kEstimateAfter && done > firstShare_)
    left = (1 - done) * (s.wall - firstPointWall_) / (done - firstShare_);
  std::string out;
  if (left >= 0 && !longSaid_) {
    longSaid_ = true;
    if (s.wall + left > kLongRunSeconds) {
      out += finish();
      out += "kvhost: " + (what_.empty() ? std::string("this run") : what_.substr(0, what_.size() - 2)) + " will take about " + durationText(s.wall + left) + " (" + engineeringUtf8(s.reached, unit_) +
             " of " + engineeringUtf8(span_, unit_) + " after " + durationText(s.wall) +
             "); --timeout SECONDS bounds it, Ctrl-C stops it\n";
    }
  }
  if (s.wall < kQuietSeconds) return out;
  if (terminal_) {
    if (s.wall - lastWrite_ < kTerminalEvery && out.empty()) return out;
    lastWrite_ = s.wall;
    std::string l = line(s, left);
    const std::size_t width = l.size();
    if (width < shownWidth_) l.append(shownWidth_ - width, ' ');
    shownWidth_ = width;
    return out + "\r" + l;
  }
  const int tenths = static_cast<int>(done * 10);
  if (tenths > tenthsSaid_ && tenths < 10) {
    tenthsSaid_ = tenths;
    out += line(s, left) + "\n";
  }
  return out;
}

std::string RunProgress::finish() {
  if (!terminal_ || shownWidth_ == 0) return {};
  std::string clear = "\r" + std::string(shownWidth_, ' ') + "\r";
  shownWidth_ = 0;
  return clear;
}

}  // namespace kv::host
