#include "bench/telquard/core/Solver.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "bench/telquard/core/FloatText.h"
#include "bench/telquard/core/Messages.h"
#include "bench/telquard/core/Mna.h"
#include "bench/telquard/core/Network.h"
#include "plugin/core/TextFields.h"

namespace kv::bench::solver {

namespace {

// SPICE's convergence tolerances.
constexpr double kRelTol = 1e-3;
constexpr double kVnTol = 1e-6;
constexpr double kAbsTol = 1e-12;

bool close(double now, double before, double abstol) {
  return std::fabs(now - before) <= kRelTol * std::max(std::fabs(now), std::fabs(before)) + abstol;
}

// What one real iteration is asked to do.
struct Pass {
  uint16_t op = kOpTransient;
  double time = 0, step = 0, pointStep = 0;
  bool firstStep = false;
};

enum class Outcome { Converged, NotYet, Failed };

// Stamps of every branch for the pass, linearised at the iterate (v, i). False with the
// reason in `error` when a component refuses.
bool stampAll(const Network& net, const Pass& p, const std::vector<double>& v, const std::vector<double>& i,
              std::vector<BranchStamp>& rec, std::vector<LinearBranch<double>>& st, bool& nonlinear,
              std::u16string& error) {
  const int b = net.branches();
  rec.assign(static_cast<std::size_t>(b), BranchStamp{});
  st.assign(static_cast<std::size_t>(b), LinearBranch<double>{});
  nonlinear = false;
  for (int n = 0; n < b; ++n) {
    BranchStamp& s = rec[static_cast<std::size_t>(n)];
    s.time = p.time;
    s.step = p.step;
    s.pointStep = p.pointStep;
    s.firstStep = p.firstStep ? 1 : 0;
    s.v = v[static_cast<std::size_t>(n)];
    s.i = i[static_cast<std::size_t>(n)];
    if (!net.stamp(n, p.op, s, error)) return false;
    LinearBranch<double>& l = st[static_cast<std::size_t>(n)];
    l.form = s.form;
    l.y = s.yRe;
    l.src = s.srcRe;
    for (int q = 0; q < std::clamp(s.mutualCount, 0, kMaxMutual); ++q) l.mutual.emplace_back(s.mutual[q].branch, s.mutual[q].re);
    nonlinear = nonlinear || s.nonlinear;
  }
  return true;
}

// One Newton iteration from the iterate (v, i), which it replaces by the next one. A
// network without nonlinear branches converges at the first solve.
Outcome iterate(const Network& net, const Pass& p, std::vector<double>& v, std::vector<double>& i,
                bool& nonlinear, SolveReport& report) {
  const int b = net.branches();
  std::vector<BranchStamp> rec;
  std::vector<LinearBranch<double>> st;
  if (!stampAll(net, p, v, i, rec, st, nonlinear, report.error)) return Outcome::Failed;
  Solution<double> sol;
  if (!solveLinear(net, st, sol, report)) return Outcome::Failed;
  bool converged = true;
  for (int n = 0; n < b; ++n) {
    BranchStamp& s = rec[static_cast<std::size_t>(n)];
    double vn = sol.v[static_cast<std::size_t>(n)], in = sol.i[static_cast<std::size_t>(n)];
    if (s.nonlinear) {
      s.vNew = vn;
      s.iNew = in;
      if (!net.stamp(n, kOpLimit, s, report.error)) return Outcome::Failed;
      vn = s.vNew;
      in = s.iNew;
      converged = converged && !s.limited;
    }
    converged = converged && close(vn, s.v, kVnTol) && close(in, s.i, kAbsTol);
    v[static_cast<std::size_t>(n)] = vn;
    i[static_cast<std::size_t>(n)] = in;
  }
  return (converged || !nonlinear) ? Outcome::Converged : Outcome::NotYet;
}

std::u16string at(double t) { return u" at t = " + floatToText(t) + u" s: "; }

void postAll(uint64_t run, const std::u16string& prefix, const SolveReport& r) {
  for (const std::u16string& f : r.fallbacks) postMessage(run, prefix + f, f);
}

bool stopRequested(const TBlockPar& b) {
  const auto* flag = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(b.Termine));
  return flag && *flag;
}

// The sub-step starts at t = 0: the run's first step, taken from the initial conditions.
bool startsAtZero(const TBlockPar& b) { return std::fabs(b.Dxt - b.T) <= 1e-6 * b.T; }

Pass transientPass(const TBlockPar& b) {
  Pass p;
  p.op = kOpTransient;
  p.time = b.Dxt;
  p.step = b.T;
  p.pointStep = b.T * std::max(b.iB, 1);
  p.firstStep = startsAtZero(b);
  return p;
}

}  // namespace

bool newton(TBlockPar* block) {
  Network net;
  std::u16string error;
  if (!net.gather(block, error)) {
    if (block) {
      block->Err = 1;
      postMessage(block->PR, u"Newton: " + error);
    }
    return true;
  }
  if (!(block->T > 0) || !std::isfinite(block->T) || !std::isfinite(block->Dxt)) {
    block->Err = 1;
    postMessage(block->PR, u"Newton: the step length " + floatToText(block->T) + u" s is not a positive time");
    return true;
  }
  const BlockArrays& a = net.arrays();
  const int b = net.branches();
  const Pass pass = transientPass(*block);
  std::vector<double> v(static_cast<std::size_t>(b)), i(static_cast<std::size_t>(b));
  if (block->Ni <= 1) {
    if (pass.firstStep) restartRun(block->PR);
    // A new sub-step: the iterate starts from the accepted history.
    for (int n = 0; n < b; ++n) {
      a.Vm.set(n, a.Par.get(n));
      a.Aj.set(n, a.Am.get(n));
    }
  }
  for (int n = 0; n < b; ++n) {
    v[static_cast<std::size_t>(n)] = a.Vm.get(n);
    i[static_cast<std::size_t>(n)] = a.Aj.get(n);
  }
  for (int k = 0; k < kIterationsPerCall; ++k) {
    if (stopRequested(*block)) return true;
    bool nonlinear = false;
    SolveReport report;
    const Outcome o = iterate(net, pass, v, i, nonlinear, report);
    postAll(block->PR, u"Newton" + at(block->Dxt), report);
    if (o == Outcome::Failed) {
      block->Err = 1;
      postMessage(block->PR, u"Newton" + at(block->Dxt) + report.error, report.error);
      return true;
    }
    for (int n = 0; n < b; ++n) {
      a.Vm.set(n, v[static_cast<std::size_t>(n)]);
      a.Aj.set(n, i[static_cast<std::size_t>(n)]);
    }
    if (o == Outcome::Converged) return false;
  }
  return true;
}

bool funcCompo(TBlockPar* block, uint16_t op, int32_t element, double* const* currents, double* value,
               int32_t branch, char16_t* text, int32_t capacity, int16_t* code) {
  auto fail = [&](const std::u16string& why) {
    copyZeroTerminated(text, capacity, u"FuncCompo: " + why + u";");
    return true;
  };
  if (!code) return fail(u"no update code variable");
  Network net;
  std::u16string error;
  if (!net.gather(block, error)) return fail(error);
  if (op != kOpAccept && op != kOpCommit) return fail(u"operation " + decimal(op) + u" is not 5 or 6");
  if (branch < 0 || branch >= net.branches() || net.branch(branch).element != element)
    return fail(u"element " + decimal(element) + u" is not branch " + decimal(branch));
  const BlockArrays& a = net.arrays();
  if (op == kOpCommit) {
    const double current = a.Aj.get(branch);
    if (!DynVar<double>(currents).write(branch, current))
      return fail(u"the branch-current array has no element " + decimal(branch));
    if (value) *value = current;
  }
  BranchStamp s;
  s.v = a.Vm.get(branch);
  s.i = a.Aj.get(branch);
  if (!net.stamp(branch, op, s, error)) return fail(error);
  *code = s.code;
  copyZeroTerminated(text, capacity, takeMessages(block->PR));
  return false;
}

int32_t calCirLin(TBlockPar* block, int32_t mode, double frequency) {
  Network net;
  std::u16string error;
  if (!net.gather(block, error)) {
    if (block) postMessage(block->PR, u"CalCirLin: " + error);
    return kLinearBadCall;
  }
  if (mode != -1 || !(frequency >= 0) || !std::isfinite(frequency)) {
    postMessage(block->PR, u"CalCirLin: mode " + decimal(mode) + u" at " + floatToText(frequency) + u" Hz is not a linear solve");
    return kLinearBadCall;
  }
  const BlockArrays& a = net.arrays();
  const int b = net.branches();
  std::vector<double> v(static_cast<std::size_t>(b)), i(static_cast<std::size_t>(b));

  if (frequency == 0 && block->T > 0 && std::isfinite(block->T)) {
    // The time domain's linear mode: one solve linearised at the history, accepted at once.
    for (int n = 0; n < b; ++n) {
      v[static_cast<std::size_t>(n)] = a.Par.get(n);
      i[static_cast<std::size_t>(n)] = a.Am.get(n);
    }
    std::vector<BranchStamp> rec;
    std::vector<LinearBranch<double>> st;
    bool nonlinear = false;
    if (!stampAll(net, transientPass(*block), v, i, rec, st, nonlinear, error)) {
      postMessage(block->PR, u"CalCirLin" + at(block->Dxt) + error, error);
      return kLinearRefused;
    }
    Solution<double> sol;
    SolveReport report;
    const bool ok = solveLinear(net, st, sol, report);
    postAll(block->PR, u"CalCirLin" + at(block->Dxt), report);
    if (!ok) {
      postMessage(block->PR, u"CalCirLin" + at(block->Dxt) + report.error, report.error);
      return kLinearSingular;
    }
    for (int n = 0; n < b; ++n) {
      a.Vm.set(n, sol.v[static_cast<std::size_t>(n)]);
      a.Par.set(n, sol.v[static_cast<std::size_t>(n)]);
      a.Am.set(n, sol.i[static_cast<std::size_t>(n)]);
      a.Aj.set(n, sol.i[static_cast<std::size_t>(n)]);
    }
    return kLinearOk;
  }

  // Small signal: first the operating point, when a branch depends on it.
  const std::u16string where = u"CalCirLin at " + floatToText(frequency) + u" Hz: ";
  Pass dc;
  dc.op = kOpDc;
  bool nonlinear = false;
  {
    std::vector<BranchStamp> rec;
    std::vector<LinearBranch<double>> st;
    if (!stampAll(net, dc, v, i, rec, st, nonlinear, error)) {
      postMessage(block->PR, where + error, error);
      return kLinearRefused;
    }
  }
  bool converged = !nonlinear;
  for (int k = 0; k < kOperatingPointIterations && !converged; ++k) {
    SolveReport report;
    const Outcome o = iterate(net, dc, v, i, nonlinear, report);
    postAll(block->PR, where + u"operating point: ", report);
    if (o == Outcome::Failed) {
      postMessage(block->PR, where + u"operating point: " + report.error, report.error);
      return report.error.find(u"refused") != std::u16string::npos ? kLinearRefused : kLinearSingular;
    }
    converged = o == Outcome::Converged;
  }
  if (!converged) {
    const std::u16string why = u"the operating point did not converge in " + decimal(kOperatingPointIterations) + u" iterations";
    postMessage(block->PR, where + why, why);
    return kLinearNoOperatingPoint;
  }

  using C = std::complex<double>;
  std::vector<LinearBranch<C>> st(static_cast<std::size_t>(b));
  for (int n = 0; n < b; ++n) {
    BranchStamp s;
    s.frequency = frequency;
    s.v = v[static_cast<std::size_t>(n)];
    s.i = i[static_cast<std::size_t>(n)];
    if (!net.stamp(n, kOpAc, s, error)) {
      postMessage(block->PR, where + error, error);
      return kLinearRefused;
    }
    LinearBranch<C>& l = st[static_cast<std::size_t>(n)];
    l.form = s.form;
    l.y = C(s.yRe, s.yIm);
    l.src = C(s.srcRe, s.srcIm);
    for (int q = 0; q < std::clamp(s.mutualCount, 0, kMaxMutual); ++q)
      l.mutual.emplace_back(s.mutual[q].branch, C(s.mutual[q].re, s.mutual[q].im));
  }
  Solution<C> sol;
  SolveReport report;
  const bool ok = solveLinear(net, st, sol, report);
  postAll(block->PR, where, report);
  if (!ok) {
    postMessage(block->PR, where + report.error, report.error);
    return kLinearSingular;
  }
  for (int n = 0; n < b; ++n) {
    a.Am.set(n, sol.i[static_cast<std::size_t>(n)].real());
    a.Aj.set(n, sol.i[static_cast<std::size_t>(n)].imag());
    a.Vm.set(n, sol.v[static_cast<std::size_t>(n)].real());
    a.Vj.set(n, sol.v[static_cast<std::size_t>(n)].imag());
  }
  return kLinearOk;
}

}  // namespace kv::bench::solver
