#include "bench/telquard/core/Mna.h"

#include <Eigen/Dense>
#include <cmath>

#include "plugin/core/TextFields.h"

namespace kv::bench::solver {

namespace {

template <class S>
bool finiteValue(const S& x) {
  if constexpr (std::is_same_v<S, double>) return std::isfinite(x);
  else return std::isfinite(x.real()) && std::isfinite(x.imag());
}

}  // namespace

template <class S>
bool solveLinear(const Network& net, const std::vector<LinearBranch<S>>& stamps, Solution<S>& out,
                 SolveReport& report) {
  using Matrix = Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic>;
  using Vector = Eigen::Matrix<S, Eigen::Dynamic, 1>;
  const int b = net.branches();
  const int l = net.nodes();
  // Unknowns: node k (1 … l) at k − 1, then the current of each Thevenin branch.
  std::vector<int> current(static_cast<std::size_t>(b), -1);
  int size = l;
  for (int n = 0; n < b; ++n)
    if (stamps[static_cast<std::size_t>(n)].form == kThevenin) current[static_cast<std::size_t>(n)] = size++;
  if (size == 0) {
    report.error = u"the circuit has no unknown";
    return false;
  }
  std::vector<double> shunt(static_cast<std::size_t>(l + 1), 0.0);
  std::vector<double> series(static_cast<std::size_t>(b), 0.0);
  std::vector<char> ignoredMutual(static_cast<std::size_t>(b), 0);

  for (int attempt = 0; attempt <= size; ++attempt) {
    Matrix m = Matrix::Zero(size, size);
    Vector rhs = Vector::Zero(size);
    auto at = [&](int row, int col, S v) {
      if (row >= 0 && col >= 0) m(row, col) += v;
    };
    for (int n = 0; n < b; ++n) {
      const LinearBranch<S>& s = stamps[static_cast<std::size_t>(n)];
      const int a = net.branch(n).from - 1, c = net.branch(n).to - 1;
      if (s.form == kNorton) {
        at(a, a, s.y);
        at(c, c, s.y);
        at(a, c, -s.y);
        at(c, a, -s.y);
        if (a >= 0) rhs(a) -= s.src;
        if (c >= 0) rhs(c) += s.src;
        continue;
      }
      // Thevenin: the current leaves node a, enters node c; V(a) − V(c) − z·i − Σ m·i' = src.
      const int k = current[static_cast<std::size_t>(n)];
      at(a, k, S(1));
      at(c, k, S(-1));
      at(k, a, S(1));
      at(k, c, S(-1));
      at(k, k, -s.y - S(series[static_cast<std::size_t>(n)]));
      for (const auto& [other, coef] : s.mutual) {
        const int ko = other >= 0 && other < b ? current[static_cast<std::size_t>(other)] : -1;
        if (ko < 0) {
          if (!ignoredMutual[static_cast<std::size_t>(n)]) {
            ignoredMutual[static_cast<std::size_t>(n)] = 1;
            report.fallbacks.push_back(u"coupling of " + branchName(net, n) + u" to branch " + decimal(other) +
                                       u" ignored: that branch has no current unknown");
          }
          continue;
        }
        at(k, ko, -coef);
      }
      rhs(k) = s.src;
    }
    for (int node = 1; node <= l; ++node) at(node - 1, node - 1, S(shunt[static_cast<std::size_t>(node)]));

    Eigen::FullPivLU<Matrix> lu(m);
    if (lu.isInvertible()) {
      const Vector x = lu.solve(rhs);
      out.v.assign(static_cast<std::size_t>(b), S{});
      out.i.assign(static_cast<std::size_t>(b), S{});
      for (int n = 0; n < b; ++n) {
        const int a = net.branch(n).from, c = net.branch(n).to;
        const S va = a > 0 ? x(a - 1) : S{}, vc = c > 0 ? x(c - 1) : S{};
        const LinearBranch<S>& s = stamps[static_cast<std::size_t>(n)];
        const S v = va - vc;
        const S i = s.form == kNorton ? s.y * v + s.src : x(current[static_cast<std::size_t>(n)]);
        if (!finiteValue(v) || !finiteValue(i)) {
          report.error = u"the solution of " + branchName(net, n) + u" is not finite";
          return false;
        }
        out.v[static_cast<std::size_t>(n)] = v;
        out.i[static_cast<std::size_t>(n)] = i;
      }
      return true;
    }
    // Singular: the unknown with the largest share of the null space is the culprit.
    const Matrix kernel = lu.kernel();
    int worst = 0;
    double best = -1;
    for (int r = 0; r < size; ++r) {
      const double w = std::abs(kernel(r, 0));
      if (w > best) {
        best = w;
        worst = r;
      }
    }
    if (worst < l) {
      const int node = worst + 1;
      if (shunt[static_cast<std::size_t>(node)] != 0) break;
      shunt[static_cast<std::size_t>(node)] = kFallbackShunt;
      report.fallbacks.push_back(u"node " + decimal(node) + u" has no path to ground: solved with 1 nS from it to ground");
    } else {
      int n = 0;
      while (n < b && current[static_cast<std::size_t>(n)] != worst) ++n;
      if (n == b || series[static_cast<std::size_t>(n)] != 0) break;
      series[static_cast<std::size_t>(n)] = kFallbackSeries;
      report.fallbacks.push_back(branchName(net, n) +
                                 u" closes a loop of voltage sources or inductors: solved with 1 uOhm in series");
    }
  }
  report.error = u"the circuit equations are singular even with the fallback shunts";
  return false;
}

template bool solveLinear<double>(const Network&, const std::vector<LinearBranch<double>>&, Solution<double>&,
                                  SolveReport&);
template bool solveLinear<std::complex<double>>(const Network&,
                                                const std::vector<LinearBranch<std::complex<double>>>&,
                                                Solution<std::complex<double>>&, SolveReport&);

}  // namespace kv::bench::solver
