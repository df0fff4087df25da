// Tests of the time-domain engine with the bench's real solver and component libraries
// beside the suite: an RC step against its analytic solution, and two meters running at
// once on one solver, each against its own solution.
#include <cmath>
#include <memory>

#include "EngineHarness.h"
#include "ui/ControlIds.h"

namespace tengine {
namespace {

namespace id = kv::ui::tmesure;

// 5 V through 1 kΩ into 1 µF: i = 5 mA · exp(−t / 1 ms).
const char* kRcStep =
    "RC step\nV1 in 0 PULSE(0 5 0 1n 1n 1 2)\nR1 in a 1k\nVINS1 a out 0\nC1 out 0 1u\n.end\n";
// Two RC branches on one source: 5 mA · exp(−t / 1 ms) and 2.5 mA · exp(−t / 2 ms).
const char* kTwoRc =
    "two RC\nV1 in 0 PULSE(0 5 0 1n 1n 1 2)\nR1 in a 1k\nVINS1 a out 0\nC1 out 0 1u\n"
    "R2 in b 2k\nVINS2 b out2 0\nC2 out2 0 1u\n.end\n";

struct Decay {
  double amplitude, tau;
  double at(double t) const { return amplitude * std::exp(-t / tau); }
};

// Largest deviation of the points (at p · Dt / 30) from `expected`.
double largestDeviation(const std::vector<float>& points, double perDivision, const Decay& expected) {
  double worst = 0, t = perDivision / 30;
  for (float p : points) {
    worst = std::max(worst, std::abs(p - expected.at(t)));
    t += perDivision / 30;
  }
  return worst;
}

void prepareMeter(HWND meter) {
  turnTo(control(meter, id::Temps), 0);       // the external time base: 1 ms per division
  setEndTime(meter, L"00:00:00:005000");      // five time constants of the first branch
}

constexpr double kPerDivision = 1e-3;
constexpr size_t kPoints = 150;      // 5 ms at 30 points per ms (150/30 ms stays below 5 ms)
constexpr double kTolerance = 0.01;  // of the step's 5 mA: the first steps are the coarsest

// Tests one run through the bench: every point of the RC step against the analytic
// current, the end of the run at 5 ms.
TEST(BenchRun, RcStepFollowsTheAnalyticCurrent) {
  HostCircuit circuit(kRcStep, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::ExternalTimeBase] = kPerDivision;
  HWND meter = circuit.open(0);
  ASSERT_NE(meter, nullptr);
  const std::vector<DWORD> threads = processThreads();
  PointTap tap(meter);
  prepareMeter(meter);
  host().clear();
  ASSERT_TRUE(runToEnd(meter));
  ASSERT_TRUE(pumpUntil([] { return host().texts(3).size() == 2; }));
  EXPECT_GE(tap.points.size(), kPoints - 1);
  EXPECT_LE(tap.points.size(), kPoints);
  EXPECT_LT(largestDeviation(tap.points, kPerDivision, {5e-3, 1e-3}), kTolerance * 5e-3);
  // The only journal line is the end: the solver reported nothing singular.
  ASSERT_EQ(host().texts(0).size(), 1u);
  EXPECT_NE(host().texts(0)[0].find(L":Time reached "), std::wstring::npos);
  settle(threadsSince(threads));
  EXPECT_TRUE(closeMeter(meter));
}

// Tests two meters switched on together: they share the solver call by call, both reach
// their end time and each follows its own branch's current.
TEST(BenchRun, TwoMetersAtOnce) {
  HostCircuit circuit(kTwoRc, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::ExternalTimeBase] = kPerDivision;
  HWND meters[2] = {circuit.open(0), circuit.open(1)};
  ASSERT_NE(meters[0], nullptr);
  ASSERT_NE(meters[1], nullptr);
  const std::vector<DWORD> threads = processThreads();
  std::unique_ptr<PointTap> taps[2];
  for (int m = 0; m < 2; ++m) {
    taps[m] = std::make_unique<PointTap>(meters[m]);
    prepareMeter(meters[m]);
  }
  host().clear();
  click(control(meters[0], id::AM));
  click(control(meters[1], id::AM));
  auto ended = [&](HWND w) { return !isDown(control(w, id::AM)) && panel(w, 0).rfind(L"End ", 0) == 0; };
  ASSERT_TRUE(pumpUntil([&] { return ended(meters[0]) && ended(meters[1]); }));
  const Decay expected[2] = {{5e-3, 1e-3}, {2.5e-3, 2e-3}};
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(m);
    EXPECT_GE(taps[m]->points.size(), kPoints - 1);
    EXPECT_LE(taps[m]->points.size(), kPoints);
    EXPECT_LT(largestDeviation(taps[m]->points, kPerDivision, expected[m]), kTolerance * 5e-3);
  }
  settle(threadsSince(threads));
  for (int m = 0; m < 2; ++m) {
    taps[m].reset();
    EXPECT_TRUE(closeMeter(meters[m]));
  }
}

}  // namespace
}  // namespace tengine
