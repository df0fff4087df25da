// Tests that the solver, stepped as the transient engine steps it, follows ngspice on
// the same netlists whatever the time base: the rectifier of the examples at three time
// bases (its conduction pulses were 5 to 19 % off at 2 and 5 ms per division when the
// engine's points were the solver's steps), the stiff RC whose first step used to ring at
// ±0.15 A for ever, a pulse whose edges fall between two points, and what the generated
// circuits found. The references are
// fixtures made by fixtures/make_fixtures.py with ngspice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NetlistCircuit.h"
#include "TestCircuit.h"

namespace kv::test {
namespace {

struct Reference {
  std::vector<double> time, current;
};

Reference readFixture(const std::string& name) {
  std::ifstream in(std::string(KV_SOLVER_FIXTURES) + "/" + name);
  Reference r;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line[0] == 't') continue;
    const std::size_t comma = line.find(',');
    r.time.push_back(std::stod(line.substr(0, comma)));
    r.current.push_back(std::stod(line.substr(comma + 1)));
  }
  return r;
}

std::string readNetlist(const std::string& relative) {
  std::ifstream in(std::string(KV_SOLVER_FIXTURES) + "/../../../../" + relative);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct AccuracyCase {
  const char* name;
  const char* fixture;
  const char* netlist;  // from the repository root
  double dt;            // seconds per division
  double goal;          // largest deviation, share of ngspice's peak-to-peak
};

class Accuracy : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P(Accuracy, FollowsNgspiceAtThePoints) {
  const AccuracyCase& k = GetParam();
  const Reference ref = readFixture(k.fixture);
  ASSERT_GT(ref.time.size(), 10u) << k.fixture;
  Assembled a(readNetlist(k.netlist).c_str());
  RunSettings s;
  s.dt = k.dt;
  s.points = static_cast<int>(ref.time.size());
  const RunResult r = runTransient(a.c, a.meterBranch, s);
  ASSERT_EQ(r.failure, "");
  ASSERT_EQ(r.current.size(), ref.current.size());
  double worst = 0;
  for (std::size_t p = 0; p < ref.time.size(); ++p) {
    ASSERT_NEAR(r.time[p], ref.time[p], 1e-9 * ref.time[p]);
    worst = std::max(worst, std::fabs(r.current[p] - ref.current[p]));
  }
  const auto [lo, hi] = std::minmax_element(ref.current.begin(), ref.current.end());
  EXPECT_LT(worst / (*hi - *lo), k.goal);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Accuracy,
    ::testing::Values(AccuracyCase{"Rectifier200us", "half_wave_200us.csv", "bench/examples/half_wave.cir", 200e-6, 0.005},
                      AccuracyCase{"Rectifier2ms", "half_wave_2ms.csv", "bench/examples/half_wave.cir", 2e-3, 0.005},
                      AccuracyCase{"Rectifier5ms", "half_wave_5ms.csv", "bench/examples/half_wave.cir", 5e-3, 0.005},
                      AccuracyCase{"PulseEdgeInsideAPoint", "pulse_edge_1ms.csv", "tests/native/solver/fixtures/pulse_edge.cir",
                                   1e-3, 0.002},
                      // Found by the generated circuits (tests/oracle).
                      AccuracyCase{"GeneratedCoupledRinging", "generated_33_1ms.csv",
                                   "tests/native/solver/fixtures/generated_33.cir", 1e-3, 0.002},
                      AccuracyCase{"GeneratedSeriesInductorsAtACorner", "series_inductors_corner_1ms.csv",
                                   "tests/native/solver/fixtures/series_inductors_corner.cir", 1e-3, 0.002},
                      AccuracyCase{"GeneratedCoupledInductorStart", "coupled_inductor_start_200us.csv",
                                   "tests/native/solver/fixtures/coupled_inductor_start.cir", 200e-6, 0.002}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests that the stiff RC (τ = 10 ns, points 33 µs apart) is at rest at every point, as
// ngspice has it: no ringing of the first step's error.
TEST(Accuracy, StiffRcIsAtRestAtEveryPoint) {
  const Reference ref = readFixture("stiff_rc_1ms.csv");
  ASSERT_GT(ref.time.size(), 10u);
  Assembled a(readNetlist("tests/native/solver/fixtures/stiff_rc.cir").c_str());
  RunSettings s;
  s.dt = 1e-3;
  s.points = static_cast<int>(ref.time.size());
  const RunResult r = runTransient(a.c, a.meterBranch, s);
  ASSERT_EQ(r.failure, "");
  for (std::size_t p = 0; p < ref.time.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_LT(std::fabs(ref.current[p]), 1e-12) << "the reference itself";
    EXPECT_LT(std::fabs(r.current[p]), 1e-12);  // the solver's current tolerance
  }
}

}  // namespace
}  // namespace kv::test
