// Tests the step bound from the circuit's resonances: the natural frequencies it finds,
// and resonators over many periods at slow time bases, where a bound on the truncation
// error of each step alone let the phase drift (a series RLC 0.93 % off at 500 us a
// division, an LC tank driven near its resonance 18 % off at 5 ms a division).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "NetlistCircuit.h"
#include "TestCircuit.h"
#include "bench/telquard/core/Modes.h"
#include "bench/telquard/core/Network.h"

namespace kv::test {
namespace {

using bench::solver::Network;

std::vector<std::complex<double>> modesOf(Assembled& a, bool nonlinear = false) {
  Network net;
  std::u16string error;
  EXPECT_TRUE(net.gather(&a.c.block, error));
  return bench::solver::oscillatingModes(net, nonlinear);
}

// Tests that the modes are the circuit's: a series RLC's pair, none for an RC, and a
// diode's two states both taken.
TEST(Modes, NaturalFrequenciesOfTheCircuit) {
  {
    Assembled a("rlc\nV1 in 0 DC 1\nR1 in a 10\nL1 a b 1m\nC1 b c 1u\nVINS1 c 0 0\n.end\n");
    const auto m = modesOf(a);
    ASSERT_EQ(m.size(), 1u);
    const double r = 10.01, l = 1e-3, c = 1e-6;  // the meter's 0.01 ohm in series
    EXPECT_NEAR(m[0].real(), -r / (2 * l), 1e-6 * r / l);
    EXPECT_NEAR(m[0].imag(), std::sqrt(1 / (l * c) - r * r / (4 * l * l)), 1e-6 / std::sqrt(l * c));
  }
  {
    Assembled a("rc\nV1 in 0 DC 1\nR1 in a 10\nC1 a 0 1u\nC2 a b 1u\nR2 b 0 5\nVINS1 a 0 0\n.end\n");
    EXPECT_TRUE(modesOf(a).empty()) << "an RC network cannot oscillate";
  }
  {
    // Off, the diode leaves the tank (10 mH, 100 nF) damped by R1 alone; on, R2 damps it more.
    Assembled a("tank and diode\nV1 in 0 DC 1\nR1 in a 1k\nL1 a 0 10m\nC1 a 0 100n\nD1 a b DM\nR2 b 0 10k\n"
                "VINS1 in 0 0\n.model DM D(IS=1e-14)\n.end\n");
    const auto m = modesOf(a, true);
    ASSERT_EQ(m.size(), 2u);
    const auto off = *std::max_element(m.begin(), m.end(), [](auto x, auto y) { return x.real() < y.real(); });
    const double alpha = 1 / (2 * 1e3 * 100e-9);
    EXPECT_NEAR(off.real(), -alpha, 1e-3 * alpha);
    EXPECT_NEAR(off.imag(), std::sqrt(1 / (10e-3 * 100e-9) - alpha * alpha), 1);
    EXPECT_LT(std::min(m[0].real(), m[1].real()), -1.05 * alpha) << "conducting, R2 damps it too";
  }
}

// Tests a circuit whose QZ step does not converge (generated circuit 51): no modes, so the
// steps are left to the truncation error, and no assertion of the eigensolver.
TEST(Modes, NoneWhereTheirComputationDoesNotConverge) {
  std::ifstream in(std::string(KV_SOLVER_FIXTURES) + "/qz_not_converging.cir");
  std::stringstream text;
  text << in.rdbuf();
  Assembled a(text.str().c_str());
  EXPECT_TRUE(modesOf(a).empty());
}

// Largest |bench − reference| at the points over the reference's peak-to-peak, in %.
double deviation(const RunResult& r, const std::function<double(double)>& reference) {
  double worst = 0, lo = HUGE_VAL, hi = -HUGE_VAL;
  for (std::size_t p = 0; p < r.time.size(); ++p) {
    const double want = reference(r.time[p]);
    worst = std::max(worst, std::fabs(r.current[p] - want));
    lo = std::min(lo, want);
    hi = std::max(hi, want);
  }
  return 100 * worst / (hi - lo);
}

struct OscillatorCase {
  const char* name;
  double dt;  // seconds per division
};

class SeriesRlc : public ::testing::TestWithParam<OscillatorCase> {};

// Tests a series RLC ringing after a 1 V step (10 ohm, 1 mH, 1 uF: Q 3.2, 5 kHz) over a
// screen against its exact current: at 500 us a division that is 30 periods.
TEST_P(SeriesRlc, RingsInPhaseOverTheScreen) {
  Assembled a("series rlc\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in a 10\nL1 a b 1m\nC1 b c 1u\nVINS1 c 0 0\n.end\n");
  RunSettings s;
  s.dt = GetParam().dt;
  s.points = 360;
  const RunResult r = runTransient(a.c, a.meterBranch, s);
  ASSERT_EQ(r.failure, "");
  const double rr = 10.01, l = 1e-3, c = 1e-6, alpha = rr / (2 * l), wd = std::sqrt(1 / (l * c) - alpha * alpha);
  // The 1 ns rise is over long before the first point: a step of 1 V.
  EXPECT_LT(deviation(r, [&](double t) { return std::exp(-alpha * t) * std::sin(wd * t) / (wd * l); }), 0.2);
}

INSTANTIATE_TEST_SUITE_P(TimeBases, SeriesRlc,
                         ::testing::Values(OscillatorCase{"us50", 50e-6}, OscillatorCase{"us200", 200e-6},
                                           OscillatorCase{"us500", 500e-6}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tank's current through L (and the meter) by the classical Runge-Kutta method with
// steps far below its period: the reference.
std::vector<double> tankByRk4(double end, double h) {
  const double rs = 10e3, l = 10e-3, rm = 0.01, c = 100e-9, f = 5e3;
  std::vector<double> out;
  double i = 0, v = 0;
  auto d = [&](double t, double ii, double vv, double& di, double& dv) {
    di = (vv - rm * ii) / l;
    dv = (std::sin(2 * std::numbers::pi * f * t) - vv) / (rs * c) - ii / c;
  };
  const auto steps = static_cast<long>(std::llround(end / h));
  for (long k = 0; k < steps; ++k) {
    const double t = k * h;
    double a1, b1, a2, b2, a3, b3, a4, b4;
    d(t, i, v, a1, b1);
    d(t + h / 2, i + h / 2 * a1, v + h / 2 * b1, a2, b2);
    d(t + h / 2, i + h / 2 * a2, v + h / 2 * b2, a3, b3);
    d(t + h, i + h * a3, v + h * b3, a4, b4);
    i += h / 6 * (a1 + 2 * a2 + 2 * a3 + a4);
    v += h / 6 * (b1 + 2 * b2 + 2 * b3 + b4);
    out.push_back(i);
  }
  return out;
}

class LcTank : public ::testing::TestWithParam<OscillatorCase> {};

// Tests an LC tank driven near its resonance (10 mH parallel 100 nF, 5.03 kHz, by a
// 5 kHz sine through 10 kOhm), the meter in the inductor, over a screen: at 5 ms a
// division that is 300 periods of its beat between the drive and the resonance.
TEST_P(LcTank, FollowsTheDriveNearResonance) {
  Assembled a("lc tank\nV1 in 0 SIN(0 1 5k)\nR1 in a 10k\nL1 a b 10m\nVINS1 b 0 0\nC1 a 0 100n\n.end\n");
  RunSettings s;
  s.dt = GetParam().dt;
  s.points = 360;
  const RunResult r = runTransient(a.c, a.meterBranch, s);
  ASSERT_EQ(r.failure, "");
  const double h = 1e-7;
  const std::vector<double> ref = tankByRk4(r.time.back() + 2 * h, h);
  EXPECT_LT(deviation(r,
                      [&](double t) {
                        // Linear between the RK steps, which are 2000 a period.
                        const double x = t / h - 1;
                        const auto k = static_cast<std::size_t>(std::max(0.0, std::floor(x)));
                        return ref[k] + (ref[k + 1] - ref[k]) * (x - k);
                      }),
            0.2);
}

INSTANTIATE_TEST_SUITE_P(TimeBases, LcTank,
                         ::testing::Values(OscillatorCase{"us20", 20e-6}, OscillatorCase{"us500", 500e-6},
                                           OscillatorCase{"ms5", 5e-3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::test
