// Tests that an inductor coupled to more inductors than a stamp record held before (nine
// secondaries on one primary) is modelled with every mutual term, on both sides of each
// coupling, in the frequency domain and in time.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "TestCircuit.h"
#include "bench/components/core/Models.h"

namespace kv::test {
namespace {

using C = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kMeterOhms = 0.01;

// A primary L0 fed from V through R0, with the meter in its loop, coupled to nine
// secondaries Lq, each closed through its own Rq. The couplings differ, so that a term
// left out or taken from the wrong partner shows.
struct NineSecondaries {
  static constexpr int kSecondaries = 9;
  static constexpr double L0 = 1e-3, R0 = 5;
  static double inductance(int q) { return 0.5e-3 + 0.1e-3 * q; }  // q = 1 … 9
  static double resistance(int q) { return 2.0 + q; }
  static double coupling(int q) { return 0.08 + 0.02 * q; }  // Σk² < 1: L is positive definite

  TestCircuit c;
  int meter = -1;
  explicit NineSecondaries(std::initializer_list<double> source) {
    c.add(Kind::Voltage, 1, 0, source);
    c.add(Kind::Resistor, 1, 2, {R0});
    const int primary = c.add(Kind::Inductor, 2, 3, {L0, 0, 0});
    meter = c.addMeter(3, 0);
    for (int q = 1; q <= kSecondaries; ++q) {
      const int node = 3 + q;
      const int l = c.add(Kind::Inductor, node, 0, {inductance(q), 0, 0});
      c.add(Kind::Resistor, node, 0, {resistance(q)});
      c.couple(primary, l, coupling(q));
    }
    c.finish();
  }

  // The inductance matrix of the loop currents (primary first) and the loop resistances.
  static Eigen::MatrixXd inductances() {
    Eigen::MatrixXd m = Eigen::MatrixXd::Zero(kSecondaries + 1, kSecondaries + 1);
    m(0, 0) = L0;
    for (int q = 1; q <= kSecondaries; ++q) {
      m(q, q) = inductance(q);
      m(0, q) = m(q, 0) = coupling(q) * std::sqrt(L0 * inductance(q));
    }
    return m;
  }
  static Eigen::VectorXd resistances() {
    Eigen::VectorXd r(kSecondaries + 1);
    r(0) = R0 + kMeterOhms;
    for (int q = 1; q <= kSecondaries; ++q) r(q) = resistance(q);
    return r;
  }
};

// Tests the small signal against the loop equations (R + jωL)·i = (1, 0, …, 0).
TEST(Coupling, NineCouplingsOfOneInductorInTheFrequencyDomain) {
  NineSecondaries n({0, 1, 0, 0});
  for (double f : {50.0, 1000.0, 20000.0}) {
    SCOPED_TRACE(f);
    const double w = 2 * kPi * f;
    const Eigen::MatrixXcd z = Eigen::MatrixXcd(NineSecondaries::resistances().asDiagonal()) +
                               C(0, w) * NineSecondaries::inductances().cast<C>();
    Eigen::VectorXcd e = Eigen::VectorXcd::Zero(z.rows());
    e(0) = 1;
    const C expected = z.fullPivLu().solve(e)(0);  // the primary's loop current, through the meter
    const AcPoint p = solveAc(n.c, n.c.branchOf(n.meter), f);
    ASSERT_EQ(p.result, 0);
    EXPECT_NEAR(p.re, expected.real(), 1e-9 * std::abs(expected));
    EXPECT_NEAR(p.im, expected.imag(), 1e-9 * std::abs(expected));
  }
}

// Tests a sine run against a fine-step RK4 integration of L·di/dt = v − R·i.
TEST(Coupling, NineCouplingsOfOneInductorInTime) {
  constexpr double VA = 1, F = 1000;
  NineSecondaries n({0, 0, 0, 1, 0, VA, F});
  RunSettings s;
  s.dt = 0.2e-3;
  s.points = 240;
  const RunResult r = runTransient(n.c, n.c.branchOf(n.meter), s);
  ASSERT_EQ(r.failure, "");

  const Eigen::MatrixXd inverse = NineSecondaries::inductances().inverse();
  const Eigen::VectorXd res = NineSecondaries::resistances();
  auto deriv = [&](double t, const Eigen::VectorXd& i) {
    Eigen::VectorXd v = -res.cwiseProduct(i);
    v(0) += VA * std::sin(2 * kPi * F * t);
    return Eigen::VectorXd(inverse * v);
  };
  const int sub = 100;
  const double h = s.dt / 30 / sub;
  Eigen::VectorXd i = Eigen::VectorXd::Zero(res.size());
  double t = 0, worst = 0, lo = 0, hi = 0;
  for (int p = 0; p < s.points; ++p) {
    for (int k = 0; k < sub; ++k, t += h) {
      const Eigen::VectorXd a = deriv(t, i), b = deriv(t + h / 2, i + h / 2 * a);
      const Eigen::VectorXd c = deriv(t + h / 2, i + h / 2 * b), d = deriv(t + h, i + h * c);
      i += h / 6 * (a + 2 * b + 2 * c + d);
    }
    worst = std::max(worst, std::fabs(r.current[static_cast<std::size_t>(p)] - i(0)));
    lo = std::min(lo, i(0));
    hi = std::max(hi, i(0));
  }
  EXPECT_LT(worst / (hi - lo), 0.002);
}

}  // namespace
}  // namespace kv::test
