// Tests that CalCirLin at a frequency gives the complex branch currents of small circuits
// as the phasor calculation does, real part in Am and imaginary part in Aj.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "TestCircuit.h"
#include "bench/components/core/Models.h"
#include "bench/telquard/core/Solver.h"

namespace kv::test {
namespace {

using C = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kMeterOhms = 0.01;

void expectCurrent(const AcPoint& p, C expected) {
  ASSERT_EQ(p.result, 0);
  const double tol = 1e-9 * std::abs(expected) + 1e-15;
  EXPECT_NEAR(p.re, expected.real(), tol);
  EXPECT_NEAR(p.im, expected.imag(), tol);
}

// V AC 1 — R 50 Ω — L 10 mH — C 1 µF — meter.
struct SeriesRlc {
  TestCircuit c;
  int meter;
  static constexpr double R = 50, L = 10e-3, Cap = 1e-6;
  SeriesRlc() {
    c.add(Kind::Voltage, 1, 0, {0, 1, 0, 0});
    c.add(Kind::Resistor, 1, 2, {R});
    c.add(Kind::Inductor, 2, 3, {L, 0, 0});
    c.add(Kind::Capacitor, 3, 4, {Cap, 0, 0});
    meter = c.addMeter(4, 0);
    c.finish();
  }
  static C exact(double f) {
    const double w = 2 * kPi * f;
    return 1.0 / C(R + kMeterOhms, w * L - 1 / (w * Cap));
  }
};

TEST(Ac, SeriesRlcAtResonanceIsResistive) {
  SeriesRlc rlc;
  const double f0 = 1 / (2 * kPi * std::sqrt(SeriesRlc::L * SeriesRlc::Cap));
  const AcPoint p = solveAc(rlc.c, rlc.c.branchOf(rlc.meter), f0);
  ASSERT_EQ(p.result, 0);
  EXPECT_NEAR(std::hypot(p.re, p.im), 1 / (SeriesRlc::R + kMeterOhms), 1e-9);
  EXPECT_NEAR(std::atan2(p.im, p.re), 0, 1e-6);
}

TEST(Ac, SeriesRlcAcrossTheBand) {
  SeriesRlc rlc;
  for (double f : {1.0, 100.0, 1591.5494, 5000.0, 1e6}) {
    SCOPED_TRACE(f);
    expectCurrent(solveAc(rlc.c, rlc.c.branchOf(rlc.meter), f), SeriesRlc::exact(f));
  }
}

// V AC 2 ∠30° — R 1 kΩ — C 100 nF — meter: I = V / (R + 1/(jωC)), amplitude and phase.
TEST(Ac, RcLowPassAmplitudeAndPhase) {
  constexpr double R = 1000, Cap = 100e-9, Mag = 2, Phase = 30;
  TestCircuit c;
  c.add(Kind::Voltage, 1, 0, {0, Mag, Phase, 0});
  c.add(Kind::Resistor, 1, 2, {R});
  c.add(Kind::Capacitor, 2, 3, {Cap, 0, 0});
  const int m = c.addMeter(3, 0);
  c.finish();
  struct Row {
    double f, amplitude, phaseDeg;
  };
  // fc = 1/(2πRC) ≈ 1591.5 Hz: there the current is V/(√2·R) leading by 45° + 30°.
  for (double f : {1.0, 159.15, 1591.5494, 15915.5, 1e7}) {
    SCOPED_TRACE(f);
    const C v = std::polar(Mag, Phase * kPi / 180);
    const C expected = v / C(R + kMeterOhms, -1 / (2 * kPi * f * Cap));
    const AcPoint p = solveAc(c, c.branchOf(m), f);
    expectCurrent(p, expected);
    EXPECT_NEAR(std::hypot(p.re, p.im), std::abs(expected), 1e-12);
    EXPECT_NEAR(std::atan2(p.im, p.re), std::arg(expected), 1e-9);
  }
}

// Tests that a current source drives its phasor from end 0 through itself to end 1.
TEST(Ac, CurrentSourceDrivesItsPhasor) {
  TestCircuit c;
  c.add(Kind::Current, 0, 1, {0, 1e-3, 90, 0});  // pushes 1 mA ∠90° into node 1
  c.add(Kind::Resistor, 1, 2, {500});
  const int m = c.addMeter(2, 0);
  c.finish();
  expectCurrent(solveAc(c, c.branchOf(m), 1000), std::polar(1e-3, kPi / 2));
}

// Tests that a diode is linearised at its operating point: V DC 1 V + AC 1 V — R 1 kΩ —
// D — meter carries 1 V / (R + RS + Rm + 1/gd) with gd from the operating point.
TEST(Ac, DiodeIsLinearisedAtItsOperatingPoint) {
  constexpr double R = 1000, IS = 1e-14, N = 1, RS = 3;
  TestCircuit c;
  c.add(Kind::Voltage, 1, 0, {1, 1, 0, 0});
  c.add(Kind::Resistor, 1, 2, {R});
  c.add(Kind::Diode, 2, 3, {IS, N, RS});
  const int m = c.addMeter(3, 0);
  c.finish();
  // Operating point by bisection on the diode equation.
  const double vt = N * bench::components::kThermalVoltage, rser = R + RS + kMeterOhms;
  double lo = 0, hi = 1 / rser;
  for (int k = 0; k < 200; ++k) {
    const double i = 0.5 * (lo + hi);
    const double vj = 1 - i * rser;
    (IS * (std::exp(vj / vt) - 1) + bench::components::kGmin * vj > i ? lo : hi) = i;
  }
  const double id = 0.5 * (lo + hi);
  const double gd = bench::components::diodeAt(1 - id * rser, IS, N).gd;
  const AcPoint p = solveAc(c, c.branchOf(m), 1000);
  ASSERT_EQ(p.result, 0);
  EXPECT_NEAR(p.re, 1 / (rser + 1 / gd), 1e-6 / (rser + 1 / gd));
  EXPECT_NEAR(p.im, 0, 1e-15);
}

// Tests the coupled pair in AC: V — R1 — L1, L2 — R2 — meter with M = k·√(L1·L2).
TEST(Ac, CoupledInductorsTransferThroughTheMutualInductance) {
  constexpr double L1 = 2e-3, L2 = 1e-3, K = 0.8, R1 = 10, R2 = 20, F = 1000;
  TestCircuit c;
  c.add(Kind::Voltage, 1, 0, {0, 1, 0, 0});
  c.add(Kind::Resistor, 1, 2, {R1});
  const int l1 = c.add(Kind::Inductor, 2, 0, {L1, 0, 0});
  const int l2 = c.add(Kind::Inductor, 3, 0, {L2, 0, 0});
  c.add(Kind::Resistor, 3, 4, {R2});
  const int m = c.addMeter(4, 0);
  c.couple(l1, l2, K);
  c.finish();
  const double w = 2 * kPi * F, M = K * std::sqrt(L1 * L2);
  // Loop equations: 1 = (R1 + jωL1)·i1 + jωM·i2 ; 0 = jωM·i1 + (R2 + Rm + jωL2)·i2.
  const C a = C(R1, w * L1), b = C(0, w * M), d = C(R2 + kMeterOhms, w * L2);
  const C i2 = -b / (a * d - b * b);
  // i2 flows down through L2; the meter (4 → 0) carries it back: −i2.
  expectCurrent(solveAc(c, c.branchOf(m), F), -i2);
}

// Tests the frequency engine's 0 Hz points: C open, L short.
TEST(Ac, ZeroHertzOpensCapacitorsAndShortsInductors) {
  TestCircuit c;
  c.add(Kind::Voltage, 1, 0, {0, 1, 0, 0});
  c.add(Kind::Inductor, 1, 2, {1e-3, 0, 0});
  c.add(Kind::Resistor, 2, 3, {100});
  const int m = c.addMeter(3, 0);
  c.add(Kind::Capacitor, 2, 0, {1e-6, 0, 0});
  c.finish();
  expectCurrent(solveAc(c, c.branchOf(m), 0.0), C(1 / (100 + kMeterOhms), 0));
}

}  // namespace
}  // namespace kv::test
