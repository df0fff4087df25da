// Tests of what kvhost says while a run goes on (RunProgress), fed with samples of a
// made-up run: a point every 10 ms of wall time, 1 ms of simulated time a point.
#include "bench/kvhost/RunProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::host::ProgressSample;
using kv::host::RunProgress;

// Everything written for a run of `points` points of 1 ms, one every `wallPerPoint` s,
// sampled every 0.25 s of wall time, as kvhost samples it.
std::string feed(RunProgress& p, int points, double wallPerPoint) {
  std::string out;
  for (double wall = 0; wall <= points * wallPerPoint; wall += 0.25) {
    const auto done = static_cast<std::size_t>(wall / wallPerPoint);
    out += p.update(ProgressSample{wall, 1e-3 * static_cast<double>(done), done});
  }
  return out + p.finish();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> r;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) r.push_back(text.substr(at, nl - at));
  return r;
}

// Tests that a run of a second and a half says nothing, on a terminal or not.
TEST(RunProgress, AShortRunSaysNothing) {
  for (bool terminal : {false, true}) {
    RunProgress p(0, 0.15, "s", false, terminal);
    EXPECT_EQ(feed(p, 150, 0.01), "") << terminal;
  }
}

// Tests that without a terminal a 10 s run reports at the tenths reached after its first
// two seconds, a line each, with the points per second and the time left.
TEST(RunProgress, TenthsWithoutATerminal) {
  RunProgress p(0, 1.0, "s", false, false);
  const std::vector<std::string> l = lines(feed(p, 1000, 0.01));
  ASSERT_EQ(l.size(), 8u);  // 20 % … 90 %: 10 % was passed in the quiet first two seconds
  EXPECT_EQ(l[0], "kvhost: 200.0 ms of 1.000 s (20 %), 200 points, 100 points/s, about 8 s left");
  EXPECT_EQ(l[7], "kvhost: 900.0 ms of 1.000 s (90 %), 900 points, 100 points/s, about 1 s left");
}

// Tests that on a terminal the report is one line written over itself and cleared at
// the end, so that what follows starts on a clean line.
TEST(RunProgress, OneLineOnATerminal) {
  RunProgress p(0, 1.0, "s", false, true);
  const std::string out = feed(p, 1000, 0.01);
  EXPECT_EQ(out.find('\n'), std::string::npos);
  EXPECT_EQ(out.rfind("\r", 0), 0u);
  EXPECT_NE(out.find("\rkvhost: 500.0 ms of 1.000 s (50 %), 500 points, 100 points/s, about 5 s left"), std::string::npos) << out;
  const std::size_t last = out.rfind('\r', out.size() - 2);
  EXPECT_EQ(out.substr(last + 1, out.size() - last - 2).find_first_not_of(' '), std::string::npos) << "cleared";
  EXPECT_EQ(out.back(), '\r');
}

// Tests that a run whose estimate is over ten minutes says so once, at the first
// estimate (a second after its first point), before any progress line.
TEST(RunProgress, ALongRunIsSaidAtOnce) {
  RunProgress p(0, 100.0, "s", false, false);  // 100 000 points of 10 ms: 1000 s
  std::string out;
  for (double wall = 0; wall <= 5; wall += 0.25) {
    const auto done = static_cast<std::size_t>(wall / 0.01);
    out += p.update(ProgressSample{wall, 1e-3 * static_cast<double>(done), done});
  }
  const std::vector<std::string> l = lines(out);
  ASSERT_EQ(l.size(), 1u) << out;  // no tenth is reached in five seconds
  // The first point came at 0.25 s, so the estimate at 1.25 s.
  EXPECT_EQ(l[0], "kvhost: this run will take about 16 min 40 s (125.0 ms of 100.0 s after 1.2 s); --timeout SECONDS "
                  "bounds it, Ctrl-C stops it");
}

// Tests that the reference run is named in its lines and in its long-run notice.
TEST(RunProgress, TheReferenceRunIsNamed) {
  RunProgress p(0, 10.0, "s", false, false, "the reference run: ");
  std::string out;
  for (double wall = 0; wall <= 101; wall += 0.25) {  // 10 ms of simulated time a second: 1000 s
    const auto done = static_cast<std::size_t>(wall * 10 + 1e-9);
    out += p.update(ProgressSample{wall, 1e-3 * static_cast<double>(done), done});
  }
  const std::vector<std::string> l = lines(out);
  ASSERT_EQ(l.size(), 2u) << out;  // its first tenth comes at 100 s
  EXPECT_EQ(l[0].rfind("kvhost: the reference run will take about 16 min 40 s (", 0), 0u) << l[0];
  EXPECT_EQ(l[1].rfind("kvhost: the reference run: 1.000 s of 10.00 s (10 %), 1000 points, 10 points/s", 0), 0u) << l[1];
}

// Tests that a logarithmic sweep counts its share done in decades.
TEST(RunProgress, SweepsCountDecades) {
  RunProgress p(1, 1e6, "Hz", true, false);
  std::string out;
  // 1 kHz (half the decades) after 3 s, 10 kHz (two thirds) after 4 s.
  out += p.update({0.5, 1, 1});
  out += p.update({3, 1e3, 60});
  out += p.update({4, 1e4, 80});
  const std::vector<std::string> l = lines(out);
  ASSERT_EQ(l.size(), 2u) << out;
  EXPECT_EQ(l[0].rfind("kvhost: 1.000 kHz of 1.000 MHz (50 %), 60 points, 24 points/s", 0), 0u) << l[0];
  EXPECT_EQ(l[1].rfind("kvhost: 10.00 kHz of 1.000 MHz (66 %), 80 points", 0), 0u) << l[1];
}

}  // namespace
