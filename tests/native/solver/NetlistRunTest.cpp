// Tests the solver on circuits read from netlists and assembled by the real circuit
// assembly, with the bench's component models standing in for their libraries: the
// element fields the models write (ground, K's dependency and inductor names) are what
// the assembly and the solver expect of each other.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>

#include "NetlistCircuit.h"
#include "TestCircuit.h"
#include "bench/common/BenchComponents.h"
#include "bench/netlist/CircuitBuilder.h"
#include "bench/netlist/Netlist.h"
#include "bench/telquard/core/CycMat.h"
#include "circuit/Assembly.h"
#include "plugin/core/TextFields.h"

namespace kv::test {
namespace {

using bench::components::Kind;

TEST(NetlistRun, RcStepFromTheExample) {
  Assembled a(
      "RC low-pass, 5 V step\n"
      "V1 in 0 PULSE(0 5 0 1n 1n 1 2)\n"
      "R1 in a 1k\n"
      "VINS1 a out 0\n"
      "C1 out 0 1u\n"
      ".tran 10u 10m uic\n.end\n");
  ASSERT_GE(a.meterBranch, 0);
  RunSettings s;
  s.dt = 1e-3;
  s.points = 150;
  const RunResult r = runTransient(a.c, a.meterBranch, s);
  ASSERT_EQ(r.failure, "");
  double worst = 0;
  for (std::size_t p = 0; p < r.time.size(); ++p)
    worst = std::max(worst, std::fabs(r.current[p] - 5 / 1000.01 * std::exp(-r.time[p] / (1000.01e-6))));
  EXPECT_LT(worst / (5 / 1000.01), 0.002);
}

// Tests a K coupling read from a netlist: the assembly resolves its second inductor by
// slot 1, the inductor model finds the first by the name in slot 2.
TEST(NetlistRun, CoupledInductorsFromANetlist) {
  Assembled a(
      "transformer\n"
      "V1 in 0 AC 1\n"
      "R1 in p 10\n"
      "Lp p 0 2m\n"
      "Ls s 0 1m\n"
      "K1 Lp Ls 0.8\n"
      "R2 s x 20\n"
      "VINS1 x 0 0\n"
      ".ac dec 10 1 1meg\n.end\n");
  const double w = 2 * std::numbers::pi * 1000, M = 0.8 * std::sqrt(2e-3 * 1e-3);
  using C = std::complex<double>;
  const C za = C(10, w * 2e-3), zm = C(0, w * M), zb = C(20.01, w * 1e-3);
  const C i2 = -zm / (za * zb - zm * zm);  // down through Ls
  const AcPoint p = solveAc(a.c, a.meterBranch, 1000);
  ASSERT_EQ(p.result, 0);
  EXPECT_NEAR(p.re, -i2.real(), 1e-9);
  EXPECT_NEAR(p.im, -i2.imag(), 1e-9);
}

// Circuits whose equations have no unique solution are refused on both solve paths with
// one reason, in the netlist's names; the time run ends (here on the sub-step limit, with
// the reason handed over), the sweep's solve fails.
struct SingularCase {
  const char* name;
  const char* netlist;
  std::vector<const char*> reason;  // parts the reason must contain
};

class Singular : public ::testing::TestWithParam<SingularCase> {};

TEST_P(Singular, RefusedOnBothPathsInTheNetlistsNames) {
  const SingularCase& k = GetParam();
  std::u16string timeReason, acReason;
  {
    Assembled a(k.netlist);
    RunSettings s;
    s.points = 3;
    const RunResult r = runTransient(a.c, a.meterBranch, s);
    ASSERT_NE(r.failure, "") << "the time run must not go on";
    timeReason = toU16(r.failure);
  }
  {
    Assembled a(k.netlist);
    const AcPoint p = solveAc(a.c, a.meterBranch, 50);
    EXPECT_NE(p.result, 0);
    acReason = pendingMessages(a.c);
  }
  for (const char* part : k.reason) {
    EXPECT_NE(timeReason.find(toU16(part)), std::u16string::npos) << part << " in " << narrow(timeReason);
    EXPECT_NE(acReason.find(toU16(part)), std::u16string::npos) << part << " in " << narrow(acReason);
  }
  // The same words after the place and time of each path.
  const auto reasonOf = [](const std::u16string& t) {
    const std::size_t colon = t.rfind(u"s: ");
    std::u16string r = colon == std::u16string::npos ? t : t.substr(colon + 3);
    while (!r.empty() && r.back() == u';') r.pop_back();
    return r;
  };
  EXPECT_EQ(narrow(reasonOf(timeReason)), narrow(reasonOf(acReason)));
}

INSTANTIATE_TEST_SUITE_P(
    Circuits, Singular,
    ::testing::Values(
        SingularCase{"VoltageSourcesInParallel",
                     "parallel sources\nV1 a 0 SIN(0 1 50) AC 1\nV2 a 0 SIN(0 1 50) AC 1\nR1 a b 100\nVINS1 b 0 0\n.end\n",
                     {"V2 and V1 form a loop of voltage sources"}},
        SingularCase{"CurrentSourcesInSeries",
                     "series sources\nI1 0 a SIN(0 1m 50) AC 1m\nI2 a b SIN(0 1m 50) AC 1m\nR1 b c 100\nVINS1 c 0 0\n.end\n",
                     {"I1 and I2 form a cut set of current sources", "node a has no other path to ground"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests that a current beyond what a meter's single precision can carry (1e302 A from a
// 1e300 V source) ends the run with one notice rather than recording inf, on both paths.
TEST(NetlistRun, CurrentBeyondSinglePrecisionIsRefusedOnce) {
  {
    Assembled a("absurd source\nV1 a 0 DC 1e300\nR1 a b 100\nVINS1 b 0 0\n.end\n");
    RunSettings s;
    s.points = 3;
    const RunResult r = runTransient(a.c, a.meterBranch, s);
    const std::size_t first = r.failure.find("beyond the 3.4E38 that a meter can show");
    ASSERT_NE(first, std::string::npos) << r.failure;
    EXPECT_EQ(r.failure.find("beyond the", first + 1), std::string::npos) << "given once: " << r.failure;
    EXPECT_NE(r.failure.find("the current of V1 reaches"), std::string::npos) << r.failure;
  }
  {
    Assembled a("absurd source\nV1 a 0 AC 1e300\nR1 a b 1e-3\nVINS1 b 0 0\n.end\n");
    EXPECT_NE(solveAc(a.c, a.meterBranch, 50).result, 0);
    EXPECT_NE(pendingMessages(a.c).find(u"beyond the 3.4E38 that a meter can show"), std::u16string::npos);
  }
}

// Tests that a node between two capacitors floats at 0 Hz (the sweep's 0 Hz mode), and is
// refused by name rather than solved with a made-up shunt.
TEST(NetlistRun, NodeBetweenCapacitorsFloatsAtZeroHertz) {
  Assembled a("coupling capacitors\nV1 a 0 AC 1\nC1 a mid 1u\nC2 mid b 1u\nR1 b c 100\nVINS1 c 0 0\n.end\n");
  EXPECT_NE(solveAc(a.c, a.meterBranch, 0).result, 0);
  const std::u16string text = pendingMessages(a.c);
  EXPECT_NE(text.find(u"C1 and C2 form a cut set of current sources or open circuits: node mid has no other path to ground"),
            std::u16string::npos)
      << narrow(text);
  EXPECT_EQ(solveAc(a.c, a.meterBranch, 50).result, 0) << "at 50 Hz the capacitors conduct";
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

struct CornerCase {
  const char* name;
  double dt;     // seconds per division
  int point;     // the corner falls on this point's time
  int ulps;      // … moved by this many units in the last place
};

class CornerOnAPoint : public ::testing::TestWithParam<CornerCase> {};

// Tests that a source corner on a point boundary, reached by the engine's accumulated
// time a rounding before or after the corner, neither fails the run nor leaves a sliver
// of a step: 5 V PULSE(0 5 0 TR 1u 1 2) into 1 kOhm, its rise ending on the point.
// (Under wine the engine's time came to the corner 4E-22 s late, and the solver's steps
// stayed at the shortest until "more than 200000 steps were needed".)
TEST_P(CornerOnAPoint, RunsAndIsRight) {
  const CornerCase& k = GetParam();
  double corner = 0;
  for (int p = 0; p < k.point; ++p) corner += k.dt / 30;
  for (int u = 0; u < std::abs(k.ulps); ++u) corner = std::nextafter(corner, k.ulps > 0 ? 1.0 : 0.0);
  char text[300];
  std::snprintf(text, sizeof text, "pulse\nV1 in 0 PULSE(0 5 0 %.17g 1u 1 2)\nR1 in a 1k\nVINS1 a 0 0\n.end\n", corner);
  Assembled a(text);
  RunSettings s;
  s.dt = k.dt;
  s.points = k.point + 10;
  const RunResult r = runTransient(a.c, a.meterBranch, s);
  ASSERT_EQ(r.failure, "");
  for (std::size_t p = 0; p < r.time.size(); ++p) {
    const double volts = r.time[p] >= corner ? 5 : 5 * r.time[p] / corner;
    EXPECT_NEAR(r.current[p], volts / 1000.01, 1e-9) << "point " << p + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(TimeBases, CornerOnAPoint,
                         ::testing::Values(CornerCase{"ns500", 500e-9, 60, 0}, CornerCase{"us1", 1e-6, 30, 0},
                                           CornerCase{"us1Late", 1e-6, 30, 2}, CornerCase{"us1Early", 1e-6, 30, -2},
                                           CornerCase{"us10Late", 10e-6, 3, 3}, CornerCase{"ms1Early", 1e-3, 30, -3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tests an RC driven by a pulse whose corners (1 ms, 1.2 ms) fall on points at 1 ms a
// division, a rounding off, against its exact current.
TEST(NetlistRun, RcPulseCornersOnThePoints) {
  Assembled a("rc pulse\nV1 in 0 PULSE(0 5 1m 0.2m 0.2m 1m 5m)\nR1 in a 1k\nVINS1 a b 0\nC1 b 0 1u\n.end\n");
  RunSettings s;
  s.dt = 1e-3;
  s.points = 120;
  const RunResult r = runTransient(a.c, a.meterBranch, s);
  ASSERT_EQ(r.failure, "");
  const double tau = 1000.01e-6, slope = 5 / 0.2e-3;
  // The ramp drives C·slope through the RC: i = C·slope·(1 − e^(−(t − 1m)/τ)), then its decay.
  auto exact = [&](double t) {
    const double c = 1e-6;
    auto ramp = [&](double x) { return x <= 0 ? 0.0 : c * slope * (1 - std::exp(-x / tau)); };
    return ramp(t - 1e-3) - ramp(t - 1.2e-3) - ramp(t - 2.2e-3) + ramp(t - 2.4e-3);
  };
  double worst = 0;
  for (std::size_t p = 0; p < r.time.size(); ++p) worst = std::max(worst, std::fabs(r.current[p] - exact(r.time[p])));
  EXPECT_LT(worst / (2 * 1e-6 * slope), 0.002);
}

}  // namespace
}  // namespace kv::test
