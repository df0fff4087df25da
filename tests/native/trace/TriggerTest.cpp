#include "timemeter/core/Trigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDt = 1e-3;                 // seconds per division
constexpr double kColumn = kDt / 30;         // one point per column, as a run sends them

// Deterministic noise in ±amplitude.
struct Noise {
  uint32_t state = 12345;
  double operator()(double amplitude) {
    state = state * 1664525u + 1013904223u;
    return amplitude * (2.0 * (state >> 8) / double(1u << 24) - 1.0);
  }
};

std::vector<float> sine(size_t n, double period, double noise) {
  Noise rnd;
  std::vector<float> v;
  for (size_t i = 0; i < n; ++i) v.push_back(static_cast<float>(std::sin(2 * kPi * i / period) + rnd(noise)));
  return v;
}

struct CrossingCase {
  const char* name;
  std::vector<float> trace;
  TriggerSettings settings;
  size_t count;      // crossings expected
  double spacing;    // points between them (0: not checked)
};

// Tests crossing detection: once per period on a noisy sine, never on a flat trace, at
// the level or with noise around it smaller than the hysteresis.
TEST(Trigger, CrossingsOnNoisyAndFlatTraces) {
  const CrossingCase cases[] = {
      {"noisy rise", sine(1000, 50, 0.05), {TriggerEdge::Rising, 0.3, 0.2}, 20, 50},
      {"noisy fall", sine(1000, 50, 0.05), {TriggerEdge::Falling, -0.2, 0.2}, 20, 50},
      // noise ±0.3 around a level without hysteresis triggers on the noise itself
      {"no hysteresis", sine(1000, 50, 0.3), {TriggerEdge::Rising, 0.0, 0.0}, 0, 0},
      {"flat at level", std::vector<float>(500, 0.25f), {TriggerEdge::Rising, 0.25, 0.01}, 0, 0},
      {"flat noise", sine(500, 1e12, 0.05), {TriggerEdge::Rising, 0.0, 0.1}, 0, 0},
      {"off", sine(500, 50, 0), {TriggerEdge::Off, 0.0, 0.1}, 0, 0},
  };
  for (const CrossingCase& c : cases) {
    const std::vector<size_t> x = triggerCrossings(c.trace, c.settings);
    if (std::string(c.name) == "no hysteresis") {
      EXPECT_GT(x.size(), 20u) << c.name;  // more than once a period
      continue;
    }
    EXPECT_EQ(x.size(), c.count) << c.name;
    for (size_t i = 1; c.spacing > 0 && i < x.size(); ++i)
      EXPECT_NEAR(static_cast<double>(x[i] - x[i - 1]), c.spacing, 2.0) << c.name << " crossing " << i;
    for (size_t i : x) {
      if (c.settings.edge == TriggerEdge::Rising) EXPECT_GE(c.trace[i], c.settings.level) << c.name;
      if (c.settings.edge == TriggerEdge::Falling) EXPECT_LE(c.trace[i], c.settings.level) << c.name;
    }
  }
}

// Tests that a periodic trace stands still: every complete sweep starts at the crossing
// and holds the same points, though 300 columns are not a whole number of periods.
TEST(Trigger, SweepsOfAPeriodicTraceAreIdentical) {
  TriggeredSweep s;
  s.setSettings({TriggerEdge::Rising, 0.5, 0.1, TriggerWait::Normal});
  const double period = 70;  // columns
  std::vector<std::vector<SweepPoint>> seen;
  for (int i = 1; i < 3000; ++i) {
    const double t = i * kColumn;
    if (s.add(t, static_cast<float>(std::sin(2 * kPi * i / period)), kDt) && s.sweeps() > 0) seen.push_back(s.shown());
  }
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(s.sweeps(), s.triggered());
  for (size_t k = 1; k < seen.size(); ++k) {
    ASSERT_EQ(seen[k].size(), seen[0].size()) << k;
    for (size_t j = 0; j < seen[k].size(); ++j) {
      EXPECT_EQ(seen[k][j].column, seen[0][j].column) << k << "/" << j;
      EXPECT_NEAR(seen[k][j].current, seen[0][j].current, 1e-4) << k << "/" << j;
    }
  }
  // The sweep begins on the level, rising, and spans the display's 300 columns.
  const std::vector<SweepPoint>& p = s.shown();
  EXPECT_LE(p.front().column, 1);
  EXPECT_NEAR(p.front().current, 0.5, 0.1);
  EXPECT_GT(p[1].current, p[0].current);
  EXPECT_EQ(p.back().column, 299);
  ASSERT_TRUE(s.shownStart());
  EXPECT_NEAR(p.front().time, *s.shownStart(), kColumn);  // the first point at the crossing
  EXPECT_NEAR(p.back().time - p.front().time, 299 * kColumn, kColumn);
}

// Tests auto and normal on a flat trace: auto sweeps after one sweep's time without a
// crossing, normal never does; and a clear starts over.
TEST(Trigger, AutoSweepsWithoutCrossingNormalWaits) {
  for (TriggerWait wait : {TriggerWait::Auto, TriggerWait::Normal}) {
    TriggeredSweep s;
    s.setSettings({TriggerEdge::Rising, 1.0, 0.1, wait});
    for (int i = 1; i <= 1000; ++i) s.add(i * kColumn, 0.2f, kDt);
    if (wait == TriggerWait::Auto) {
      // Waits points 1–300, sweeps 301–600, waits 601–900 again, sweeps from 901 on.
      EXPECT_EQ(s.sweeps(), 1u);
      EXPECT_EQ(s.triggered(), 0u);
      EXPECT_FALSE(s.shownStart());
      EXPECT_FALSE(s.shown().empty());
    } else {
      EXPECT_EQ(s.sweeps(), 0u);
      EXPECT_TRUE(s.shown().empty());
    }
    s.clear();
    EXPECT_TRUE(s.shown().empty());
  }
  TriggeredSweep off;
  EXPECT_FALSE(off.add(kColumn, 1.0f, kDt));
  EXPECT_TRUE(off.shown().empty());
}

}  // namespace
}  // namespace kv
