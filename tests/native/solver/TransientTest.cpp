// Tests that the solver, stepped like the transient engine steps it (30 points per
// division), follows the analytic or independently integrated waveforms of small
// circuits within 0.2 % of their peak-to-peak, and that its state survives what the
// engine does to the arrays between points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "TestCircuit.h"
#include "bench/components/core/Models.h"
#include "bench/telquard/core/Solver.h"

namespace kv::test {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMeterOhms = 0.01;

double peakToPeak(const std::vector<double>& v) {
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return *hi - *lo;
}

// Largest deviation of the run from the reference, as a fraction of the reference's span.
double deviation(const RunResult& r, const std::function<double(double)>& reference) {
  std::vector<double> ref;
  double worst = 0;
  for (std::size_t p = 0; p < r.time.size(); ++p) ref.push_back(reference(r.time[p]));
  for (std::size_t p = 0; p < r.time.size(); ++p) worst = std::max(worst, std::fabs(r.current[p] - ref[p]));
  return worst / peakToPeak(ref);
}

// V DC 1 V — R 1 kΩ — C 1 µF — meter: i = V/R·e^(−t/τ).
struct RcStep {
  TestCircuit c;
  int meter;
  static constexpr double R = 1000, C = 1e-6, V = 1;
  RcStep() {
    c.add(Kind::Voltage, 1, 0, {V, 0, 0, 0});
    c.add(Kind::Resistor, 1, 2, {R});
    c.add(Kind::Capacitor, 2, 3, {C, 0, 0});
    meter = c.addMeter(3, 0);
    c.finish();
  }
  static double exact(double t) {
    const double rt = R + kMeterOhms;
    return V / rt * std::exp(-t / (rt * C));
  }
};

// Tests that an RC step follows V/R·e^(−t/τ) over five time constants.
TEST(Transient, RcStepFollowsTheExponential) {
  RcStep rc;
  RunSettings s;
  s.dt = 1e-3;  // one τ per division
  s.points = 150;
  const RunResult r = runTransient(rc.c, rc.c.branchOf(rc.meter), s);
  ASSERT_EQ(r.failure, "");
  ASSERT_EQ(r.current.size(), 150u);
  EXPECT_LT(deviation(r, RcStep::exact), 0.002);
  EXPECT_EQ(r.subdivisions, 0);
}

// Tests that the linear mode (CalCirLin at 0 Hz every point) integrates the same way.
TEST(Transient, LinearModeIntegratesTheRcStep) {
  RcStep rc;
  RunSettings s;
  s.points = 150;
  s.linear = true;
  const RunResult r = runTransient(rc.c, rc.c.branchOf(rc.meter), s);
  ASSERT_EQ(r.failure, "");
  EXPECT_LT(deviation(r, RcStep::exact), 0.002);
}

// Tests that an initial capacitor voltage (IC=) is where the run starts: with IC equal to
// the source, no current flows at all.
TEST(Transient, CapacitorStartsFromItsInitialVoltage) {
  TestCircuit c;
  c.add(Kind::Voltage, 1, 0, {2, 0, 0, 0});
  c.add(Kind::Resistor, 1, 2, {100});
  c.add(Kind::Capacitor, 2, 3, {1e-6, 1, 2});
  const int m = c.addMeter(3, 0);
  c.finish();
  RunSettings s;
  s.dt = 1e-4;
  s.points = 30;
  const RunResult r = runTransient(c, c.branchOf(m), s);
  ASSERT_EQ(r.failure, "");
  for (double i : r.current) EXPECT_NEAR(i, 0, 1e-9);
}

// V SIN(0 1 1k) — R 10 Ω — L 1 mH — meter, from rest: the steady sine plus the decaying
// term that starts it from zero current.
struct RlSine {
  TestCircuit c;
  int meter;
  static constexpr double R = 10, L = 1e-3, F = 1000, VA = 1;
  explicit RlSine(double icCurrent = 0, bool hasIc = false) {
    c.add(Kind::Voltage, 1, 0, {0, 0, 0, 1, 0, VA, F});
    c.add(Kind::Resistor, 1, 2, {R});
    c.add(Kind::Inductor, 2, 3, {L, hasIc ? 1.0 : 0.0, icCurrent});
    meter = c.addMeter(3, 0);
    c.finish();
  }
  static double exact(double t, double i0 = 0) {
    const double rt = R + kMeterOhms, w = 2 * kPi * F;
    const double z = std::hypot(rt, w * L), phi = std::atan2(w * L, rt);
    const double steady = VA / z * std::sin(w * t - phi);
    const double start = VA / z * std::sin(-phi);
    return steady + (i0 - start) * std::exp(-t * rt / L);
  }
};

TEST(Transient, RlSineFollowsTransientAndSteadyState) {
  RlSine rl;
  RunSettings s;
  s.dt = 0.2e-3;   // 150 points per period
  s.points = 450;  // three periods
  const RunResult r = runTransient(rl.c, rl.c.branchOf(rl.meter), s);
  ASSERT_EQ(r.failure, "");
  EXPECT_LT(deviation(r, [](double t) { return RlSine::exact(t); }), 0.002);
}

// Tests that an inductor's IC= current is the run's starting current.
TEST(Transient, InductorStartsFromItsInitialCurrent) {
  RlSine rl(0.05, true);
  RunSettings s;
  s.dt = 0.2e-3;
  s.points = 300;
  const RunResult r = runTransient(rl.c, rl.c.branchOf(rl.meter), s);
  ASSERT_EQ(r.failure, "");
  EXPECT_LT(deviation(r, [](double t) { return RlSine::exact(t, 0.05); }), 0.002);
}

// Diode current of the series circuit V(t) — D — r: the root of
// i = IS·(e^((V − i·r)/(N·Vt)) − 1) + GMIN·(V − i·r), by bisection.
double seriesDiodeCurrent(double v, double r, double is, double n) {
  using bench::components::kGmin;
  using bench::components::kThermalVoltage;
  auto excess = [&](double i) {
    const double vj = v - i * r;
    return is * (std::exp(vj / (n * kThermalVoltage)) - 1) + kGmin * vj - i;
  };
  double lo = -1, hi = std::max(v / r, 0.0) + 1e-3;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (excess(mid) > 0 ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

struct HalfWave {
  TestCircuit c;
  int meter;
  static constexpr double VA = 5, F = 1000, R = 1000, IS = 1e-14, N = 1.5, RS = 2;
  HalfWave() {
    c.add(Kind::Voltage, 1, 0, {0, 0, 0, 1, 0, VA, F});
    c.add(Kind::Diode, 1, 2, {IS, N, RS});
    c.add(Kind::Resistor, 2, 3, {R});
    meter = c.addMeter(3, 0);
    c.finish();
  }
  static double exact(double t) {
    return seriesDiodeCurrent(VA * std::sin(2 * kPi * F * t), R + RS + kMeterOhms, IS, N);
  }
};

// Tests that a half-wave rectifier conducts as the diode equation says, point by point.
TEST(Transient, DiodeHalfWaveMatchesTheDiodeEquation) {
  HalfWave hw;
  RunSettings s;
  s.dt = 0.2e-3;
  s.points = 300;
  const RunResult r = runTransient(hw.c, hw.c.branchOf(hw.meter), s);
  ASSERT_EQ(r.failure, "");
  EXPECT_LT(deviation(r, HalfWave::exact), 0.002);
}

// V SIN(0 5 1k) — meter — D — (R ∥ C): a peak detector. Largest deviation of the run at
// `dt` per division over 1.2 ms from a fine-step implicit integration of its one state,
// the capacitor voltage, as a fraction of the current's span.
double peakDetectorDeviation(double dt) {
  constexpr double VA = 5, F = 1000, R = 1000, C = 2e-6, IS = 1e-14, N = 1, RS = 5;
  TestCircuit c;
  c.add(Kind::Voltage, 1, 0, {0, 0, 0, 1, 0, VA, F});
  const int m = c.addMeter(1, 2);
  c.add(Kind::Diode, 2, 3, {IS, N, RS});
  c.add(Kind::Resistor, 3, 0, {R});
  c.add(Kind::Capacitor, 3, 0, {C, 0, 0});
  c.finish();
  RunSettings s;
  s.dt = dt;
  s.points = static_cast<int>(std::lround(1.2e-3 / (dt / 30)));
  const RunResult r = runTransient(c, c.branchOf(m), s);
  EXPECT_EQ(r.failure, "");
  if (!r.failure.empty()) return 1;

  // Backward Euler with sub-steps of 1/60 µs: vc' = (vc + h·i/C)/(1 + h/(R·C)) is affine
  // in the diode current i, which is then the root of one monotone equation.
  const double hp = s.dt / 30;
  const int sub = static_cast<int>(std::lround(hp / (1.0 / 60 * 1e-6)));
  const double h = hp / sub;
  std::vector<double> ref;
  double vc = 0, t = 0, id = 0;
  for (int p = 0; p < s.points; ++p) {
    for (int k = 0; k < sub; ++k) {
      t += h;
      const double vs = VA * std::sin(2 * kPi * F * t);
      auto excess = [&](double i) {
        const double vcn = (vc + h * i / C) / (1 + h / (R * C));
        const double vj = vs - vcn - i * (RS + kMeterOhms);
        return IS * (std::exp(vj / (N * bench::components::kThermalVoltage)) - 1) + bench::components::kGmin * vj - i;
      };
      double lo = -1e-3, hi = 1;
      for (int q = 0; q < 100; ++q) {
        const double mid = 0.5 * (lo + hi);
        (excess(mid) > 0 ? lo : hi) = mid;
      }
      id = 0.5 * (lo + hi);
      vc = (vc + h * id / C) / (1 + h / (R * C));
    }
    ref.push_back(id);
  }
  double worst = 0;
  for (int p = 0; p < s.points; ++p) worst = std::max(worst, std::fabs(r.current[p] - ref[p]));
  return worst / peakToPeak(ref);
}

// Tests that the steep conduction pulses of a peak detector are right whatever the time
// base: the solver's own steps, not the engine's points, set the accuracy (the grid alone
// gave 1.4 % at 0.2 ms per division).
TEST(Transient, DiodePeakDetectorIsRightAtEveryTimeBase) {
  for (double dt : {0.2e-3, 0.05e-3}) {
    SCOPED_TRACE(dt);
    EXPECT_LT(peakDetectorDeviation(dt), 0.002);
  }
}

// Two coupled inductors (a transformer, k = 0.8) driven through R1, loaded by R2,
// against a fine-step RK4 integration of L·di/dt = v with the inductance matrix.
TEST(Transient, CoupledInductorsMatchRk4) {
  constexpr double L1 = 2e-3, L2 = 1e-3, K = 0.8, R1 = 1, R2 = 2, F = 1000, VA = 1;
  TestCircuit c;
  c.add(Kind::Voltage, 1, 0, {0, 0, 0, 1, 0, VA, F});
  c.add(Kind::Resistor, 1, 2, {R1});
  const int l1 = c.add(Kind::Inductor, 2, 0, {L1, 0, 0});
  const int l2 = c.add(Kind::Inductor, 3, 0, {L2, 0, 0});
  c.add(Kind::Resistor, 3, 4, {R2});
  const int m = c.addMeter(4, 0);
  c.couple(l1, l2, K);
  c.finish();
  RunSettings s;
  s.dt = 0.2e-3;
  s.points = 300;
  const RunResult r = runTransient(c, c.branchOf(m), s);
  ASSERT_EQ(r.failure, "");

  // States: i1 (down through L1), i2 (down through L2). The meter carries −i2.
  const double M = K * std::sqrt(L1 * L2), det = L1 * L2 - M * M;
  const double r2 = R2 + kMeterOhms;
  auto deriv = [&](double t, double i1, double i2, double& d1, double& d2) {
    const double v1 = VA * std::sin(2 * kPi * F * t) - R1 * i1;  // across L1
    const double v2 = -r2 * i2;                                    // across L2
    d1 = (L2 * v1 - M * v2) / det;
    d2 = (L1 * v2 - M * v1) / det;
  };
  const int sub = 200;
  const double h = s.dt / 30 / sub;
  double i1 = 0, i2 = 0, t = 0;
  std::vector<double> ref;
  for (int p = 0; p < s.points; ++p) {
    for (int k = 0; k < sub; ++k) {
      double a1, a2, b1, b2, c1, c2, d1, d2;
      deriv(t, i1, i2, a1, a2);
      deriv(t + h / 2, i1 + h / 2 * a1, i2 + h / 2 * a2, b1, b2);
      deriv(t + h / 2, i1 + h / 2 * b1, i2 + h / 2 * b2, c1, c2);
      deriv(t + h, i1 + h * c1, i2 + h * c2, d1, d2);
      i1 += h / 6 * (a1 + 2 * b1 + 2 * c1 + d1);
      i2 += h / 6 * (a2 + 2 * b2 + 2 * c2 + d2);
      t += h;
    }
    ref.push_back(-i2);
  }
  double worst = 0;
  for (int p = 0; p < s.points; ++p) worst = std::max(worst, std::fabs(r.current[p] - ref[p]));
  EXPECT_LT(worst / peakToPeak(ref), 0.002);
}

// Tests that a point restored and solved again in 2, then 4 sub-steps ends where the
// analytic solution is: the state the engine saves is the whole state.
TEST(Transient, SubdividedPointsResumeFromTheSavedState) {
  HalfWave hw;
  RunSettings s;
  s.dt = 0.2e-3;
  s.points = 300;
  // Points 10 and 80 fail at 1 and 2 sub-steps; point 200 fails once.
  s.forceFailure = [](int point, int iB) {
    return ((point == 10 || point == 80) && iB <= 2) || (point == 200 && iB == 1);
  };
  const RunResult r = runTransient(hw.c, hw.c.branchOf(hw.meter), s);
  ASSERT_EQ(r.failure, "");
  EXPECT_EQ(r.subdivisions, 5);
  EXPECT_LT(deviation(r, HalfWave::exact), 0.002);

  RlSine rl;
  s.points = 450;
  const RunResult r2 = runTransient(rl.c, rl.c.branchOf(rl.meter), s);
  ASSERT_EQ(r2.failure, "");
  EXPECT_LT(deviation(r2, [](double t) { return RlSine::exact(t); }), 0.002);
}

// Tests that the arrays the engine neither saves nor restores (TVj, AVj) and the iterate
// in TV carry no state from one point to the next: scribbling over them changes nothing.
TEST(Transient, UnsavedArraysCarryNoState) {
  RlSine clean, dirty;
  RunSettings s;
  s.dt = 0.2e-3;
  s.points = 200;
  const RunResult a = runTransient(clean.c, clean.c.branchOf(clean.meter), s);
  s.beforePoint = [](TestCircuit& c) {
    for (int n = 0; n < c.branches(); ++n) {
      c.TVj[n] = 1e6;
      c.AVj[n] = -1e6;
      c.TV[n] = 42;
    }
  };
  const RunResult b = runTransient(dirty.c, dirty.c.branchOf(dirty.meter), s);
  ASSERT_EQ(a.failure, "");
  ASSERT_EQ(b.failure, "");
  EXPECT_EQ(a.current, b.current);
}

// Tests that a run solved while another circuit is being solved in between (as two
// meters interleave call by call) gives what it gives alone: the solver keeps no state of
// a run outside its arrays.
TEST(Transient, InterleavedRunsDoNotInterfere) {
  RlSine alone, shared;
  HalfWave other;
  RunSettings s;
  s.dt = 0.2e-3;
  s.points = 120;
  const RunResult a = runTransient(alone.c, alone.c.branchOf(alone.meter), s);
  int point = 0;
  s.beforePoint = [&](TestCircuit&) {
    ++point;
    other.c.block.Ni = 1;
    other.c.block.iB = 1;
    other.c.block.T = s.dt / 30;
    other.c.block.Dxt = s.dt / 30 * point;
    bench::solver::newton(&other.c.block);
    solveAc(other.c, 0, 50.0 * point);
  };
  const RunResult b = runTransient(shared.c, shared.c.branchOf(shared.meter), s);
  ASSERT_EQ(a.failure, "");
  ASSERT_EQ(b.failure, "");
  EXPECT_EQ(a.current, b.current);
}

// The solver's own steps and Newton iterations per point once a run has started, over
// points `from` … `points` of a run at `dt` per division.
struct Work {
  double steps, iterations;
};
Work workPerPoint(TestCircuit& c, int meter, double dt, int from, int points) {
  RunSettings s;
  s.dt = dt;
  s.points = points;
  bench::solver::WorkCounts start{};
  int point = 0;
  s.beforePoint = [&](TestCircuit&) {
    if (++point == from) start = bench::solver::workCounts();
  };
  const RunResult r = runTransient(c, c.branchOf(meter), s);
  EXPECT_EQ(r.failure, "");
  const bench::solver::WorkCounts end = bench::solver::workCounts();
  const double n = points - from + 1;
  return {static_cast<double>(end.steps - start.steps + end.rejected - start.rejected) / n,
          static_cast<double>(end.iterations - start.iterations) / n};
}

struct WorkCase {
  const char* name;
  std::function<int(TestCircuit&)> build;  // returns the meter's element
  double steps, iterations;                // the most per point
};

// Tests that the step control and Newton take only what the accuracy needs: a smooth
// linear circuit (driven at 300 points a period: at 30 the current of a capacitor needs
// two steps a point for its 0.1 %) one step of its own per point and one solve per step (no step held below
// its error by a safety margin, no truncation error asked of the resistors, which have
// none of their own), and a diode that stays reverse-biased while its voltage moves one
// iteration per step (its own current at the solution is its linearisation's, without a
// second solve to see the iterate stand still).
TEST(Transient, StepsAndIterationsAreWhatTheAccuracyNeeds) {
  const WorkCase cases[] = {
      {"RC ladder of 20 sections, 100 Hz",
       [](TestCircuit& c) {
         c.add(Kind::Voltage, 1, 0, {0, 0, 0, 1, 0, 10, 100});
         for (int k = 1; k <= 20; ++k) {
           c.add(Kind::Resistor, k, k + 1, {100});
           c.add(Kind::Capacitor, k + 1, 0, {10e-9, 0, 0});
         }
         return c.addMeter(21, 0);
       },
       1.0, 1.0},
      {"diode reverse-biased by -10 V + 5 V at 1 kHz",
       [](TestCircuit& c) {
         c.add(Kind::Voltage, 1, 0, {0, 0, 0, 1, -10, 5, 1000});
         c.add(Kind::Diode, 1, 2, {1e-14, 1, 0});
         c.add(Kind::Resistor, 3, 0, {1000});
         return c.addMeter(2, 3);
       },
       1.0, 1.0},
  };
  for (const WorkCase& w : cases) {
    SCOPED_TRACE(w.name);
    TestCircuit c;
    const int meter = w.build(c);
    c.finish();
    const Work got = workPerPoint(c, meter, 1e-3, 100, 300);
    EXPECT_LE(got.steps, w.steps);
    EXPECT_LE(got.iterations, w.iterations);
  }
}

}  // namespace
}  // namespace kv::test
