#include "bench/telquard/core/Modes.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::bench::solver {

namespace {

constexpr double kDiodeOnVolts = 0.8;
constexpr double kScreenPoints = 360;

// The circuit's MNA matrix at s = j (1 rad/s): its real part is the part that does not go
// with s, its imaginary part the part that does, both exactly, since every small-signal
// stamp of the bench is linear in s. False when a stamp is refused.
bool matrixAtOneRadian(const Network& net, double nonlinearVolts, Eigen::MatrixXcd& a, bool& hasC, bool& hasL) {
  const int b = net.branches(), l = net.nodes();
  std::vector<int> current(static_cast<std::size_t>(b), -1);
  std::vector<BranchStamp> st(static_cast<std::size_t>(b));
  // The mutual terms, copied at once: the stamp's room for them is the network's, lent
  // anew to every stamp.
  std::vector<std::vector<std::pair<int, std::complex<double>>>> mutuals(static_cast<std::size_t>(b));
  int unknowns = l;
  for (int n = 0; n < b; ++n) {
    BranchStamp& s = st[static_cast<std::size_t>(n)];
    s.frequency = 1 / (2 * std::numbers::pi);
    s.v = nonlinearVolts;
    s.i = 0;
    std::u16string ignored;
    if (!net.stamp(n, kOpAc, s, ignored)) return false;
    for (int k = 0; k < s.mutualCount; ++k)
      mutuals[static_cast<std::size_t>(n)].emplace_back(s.mutual[k].branch, std::complex<double>(s.mutual[k].re, s.mutual[k].im));
    s.mutual = nullptr;
    s.mutualCount = 0;
    if (s.form == kThevenin) current[static_cast<std::size_t>(n)] = unknowns++;
    if (s.yIm != 0) (s.form == kThevenin ? hasL : hasC) = true;
    if (unknowns > kModesMostUnknowns) return false;
  }
  a = Eigen::MatrixXcd::Zero(unknowns, unknowns);
  for (int n = 0; n < b; ++n) {
    const BranchStamp& s = st[static_cast<std::size_t>(n)];
    const Branch& br = net.branch(n);
    const int p = br.from - 1, m = br.to - 1;  // node 0 is ground: no row
    const std::complex<double> y(s.yRe, s.yIm);
    const int q = current[static_cast<std::size_t>(n)];
    if (q < 0) {
      if (p >= 0) a(p, p) += y;
      if (m >= 0) a(m, m) += y;
      if (p >= 0 && m >= 0) {
        a(p, m) -= y;
        a(m, p) -= y;
      }
      continue;
    }
    // v(from) − v(to) − z·i − Σ m·i_other = src; i leaves `from` and enters `to`.
    if (p >= 0) {
      a(p, q) += 1.0;
      a(q, p) += 1.0;
    }
    if (m >= 0) {
      a(m, q) -= 1.0;
      a(q, m) -= 1.0;
    }
    a(q, q) -= y;
    for (const auto& [other, m] : mutuals[static_cast<std::size_t>(n)]) {
      if (other < 0 || other >= b || current[static_cast<std::size_t>(other)] < 0) continue;
      a(q, current[static_cast<std::size_t>(other)]) -= m;
    }
  }
  return true;
}

}  // namespace

std::vector<std::complex<double>> oscillatingModes(const Network& net, bool nonlinear) {
  std::vector<std::complex<double>> out;
  for (double volts : {0.0, kDiodeOnVolts}) {
    if (volts != 0 && !nonlinear) break;
    Eigen::MatrixXcd a;
    bool hasC = false, hasL = false;
    if (!matrixAtOneRadian(net, volts, a, hasC, hasL) || !hasC || !hasL) continue;
    // (G + s·C)·x = 0: G·x = λ·C·x with s = −λ. C is singular (the equations without a
    // derivative): those give infinite λ, left out.
    // The solver's info() may not be asked when its QZ step did not converge (it asserts
    // where assertions are on): the QZ step is asked first.
    const Eigen::MatrixXd g = a.real(), c = a.imag();
    if (Eigen::RealQZ<Eigen::MatrixXd>(g, c, false).info() != Eigen::Success) continue;
    Eigen::GeneralizedEigenSolver<Eigen::MatrixXd> ges(g, c, false);
    if (ges.info() != Eigen::Success) continue;
    const Eigen::VectorXcd alpha = ges.alphas();
    const Eigen::VectorXd beta = ges.betas();
    for (Eigen::Index k = 0; k < alpha.size(); ++k) {
      if (!(std::fabs(beta(k)) > 1e-12 * std::abs(alpha(k)))) continue;
      const std::complex<double> s = -alpha(k) / beta(k);
      if (std::isfinite(s.real()) && std::isfinite(s.imag()) && s.imag() > 1e-9 * std::abs(s)) out.push_back(s);
    }
  }
  return out;
}

double modeStepBound(const std::vector<std::complex<double>>& modes, double pointStep) {
  double bound = HUGE_VAL;
  for (const std::complex<double>& s : modes) {
    const double w = std::abs(s);
    if (2 * std::numbers::pi / w < pointStep / 4) continue;
    const double sigma = std::max(-s.real(), 0.0);
    const double life = std::min(kScreenPoints * pointStep, sigma > 0 ? 1 / sigma : HUGE_VAL);
    bound = std::min(bound, std::sqrt(12 * kModePhaseTolerance / (w * w * w * life)));
  }
  return bound;
}

}  // namespace kv::bench::solver
