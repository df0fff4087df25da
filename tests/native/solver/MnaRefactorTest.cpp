// Tests the solves that reuse a kept pattern and pivot sequence from call to call: values
// that swing across many decades on one circuit (the kept pivot order goes bad now and
// then) agree with the dense full-pivoting solve, a circuit whose values become singular
// on a later solve is refused and then solved again once they are regular, and a coupling
// that the kept pattern has no place for is left out with a warning.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "SolveChecks.h"
#include "TestCircuit.h"
#include "bench/telquard/core/BranchStamp.h"
#include "bench/telquard/core/Mna.h"
#include "bench/telquard/core/Network.h"
#include "plugin/core/TextFields.h"

namespace kv::test {
namespace {

using bench::solver::Factoring;
using bench::solver::LinearBranch;
using bench::solver::Network;
using bench::solver::Solution;
using bench::solver::SolveReport;
using C = std::complex<double>;

// V1 on node 1, then a chain of `sections` nodes, each tied to the next by a resistor and
// to ground by a resistor, every fourth by a voltage source to the previous node instead.
struct Chain {
  TestCircuit c;
  Network net;
  explicit Chain(int sections) {
    c.add(Kind::Voltage, 1, 0, {1, 1, 0, 0});
    for (int k = 1; k < sections; ++k) {
      if (k % 4 == 0) c.add(Kind::Voltage, k + 1, k, {0.5, 0.5, 30, 0});
      else c.add(Kind::Resistor, k, k + 1, {100});
      c.add(Kind::Resistor, k + 1, 0, {1000});
    }
    c.addMeter(sections, 0);
    c.finish();
    std::u16string error;
    EXPECT_TRUE(net.gather(&c.block, error)) << narrow(error);
  }
};

// Tests that values redrawn over four decades on one pattern, with the sources' series
// impedances now zero and now far above the resistances, are solved as the dense LU solves
// them, whether the kept pivot order holds or has to be redone. (Wider spreads make the
// equations too ill-conditioned for two solvers' answers to agree closely.)
template <class S>
void swingingValuesAgree(uint16_t op, double f) {
  Chain chain(40);
  std::mt19937 rng(7);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  std::vector<LinearBranch<S>> st = stampsOf<S>(chain.net, op, f);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    for (LinearBranch<S>& l : st) {
      const double m = std::pow(10.0, uniform(-2, 2));
      if (l.form == bench::kNorton) l.y = S(m);
      else l.y = round % 4 == 1 ? S{} : S(m);  // a source's series impedance
      if constexpr (!std::is_same_v<S, double>) l.y *= std::polar(1.0, uniform(-1.5, 1.5));
    }
    expectSparseMatchesDense(chain.net, st);
  }
}

TEST(MnaRefactor, SwingingValuesAreSolvedReal) { swingingValuesAgree<double>(bench::kOpDc, 0); }
TEST(MnaRefactor, SwingingValuesAreSolvedComplex) { swingingValuesAgree<C>(bench::kOpAc, 1e3); }

// Tests that values which make the equations singular on a later solve of the same
// pattern (conductances 1, 1 and −2 on one node cancel exactly, which no structural check
// sees) are refused as singular, and that regular values afterwards are solved again.
template <class S>
void singularOnALaterSolve(uint16_t op, double f) {
  TestCircuit c;
  c.add(Kind::Voltage, 1, 0, {1, 1, 0, 0});
  const int r1 = c.add(Kind::Resistor, 1, 2, {1});
  const int r2 = c.add(Kind::Resistor, 2, 0, {1});
  const int r3 = c.add(Kind::Resistor, 2, 0, {1});
  c.addMeter(1, 3);
  c.add(Kind::Resistor, 3, 0, {1});
  c.finish();
  Network net;
  std::u16string error;
  ASSERT_TRUE(net.gather(&c.block, error)) << narrow(error);
  std::vector<LinearBranch<S>> st = stampsOf<S>(net, op, f);
  expectSparseMatchesDense(net, st);
  st[static_cast<std::size_t>(c.branchOf(r1))].y = S(1);
  st[static_cast<std::size_t>(c.branchOf(r2))].y = S(1);
  st[static_cast<std::size_t>(c.branchOf(r3))].y = S(-2);
  for (int call = 0; call < 2; ++call) {  // the second with the values of the first
    Solution<S> sol;
    SolveReport report;
    EXPECT_FALSE(bench::solver::solveLinear(net, st, sol, report));
    EXPECT_NE(narrow(report.error).find("the circuit equations are singular"), std::string::npos) << narrow(report.error);
  }
  st[static_cast<std::size_t>(c.branchOf(r3))].y = S(-3);
  expectSparseMatchesDense(net, st);
  expectSparseMatchesDense(net, st);
}

TEST(MnaRefactor, SingularOnALaterSolveIsRefusedReal) { singularOnALaterSolve<double>(bench::kOpDc, 0); }
TEST(MnaRefactor, SingularOnALaterSolveIsRefusedComplex) { singularOnALaterSolve<C>(bench::kOpAc, 50); }

// Tests that solves which repeat the values of the solve before them (whose matrix and LU
// are then taken as they stand) give their own circuit's answer when other circuits and
// other values come in between.
TEST(MnaRefactor, RepeatedValuesGiveTheirOwnAnswer) {
  Chain small(10), large(12);
  const std::vector<LinearBranch<double>> a = stampsOf<double>(small.net, bench::kOpDc, 0);
  std::vector<LinearBranch<double>> b = a;
  for (LinearBranch<double>& l : b) l.y *= 3;
  const std::vector<LinearBranch<double>> c = stampsOf<double>(large.net, bench::kOpDc, 0);
  const struct {
    const Network& net;
    const std::vector<LinearBranch<double>>& st;
  } calls[] = {{small.net, a}, {small.net, a}, {small.net, b}, {small.net, b}, {small.net, a},
               {large.net, c}, {large.net, c}, {small.net, a}, {large.net, c}};
  // The dense answers first: only sparse solves follow one another below.
  std::vector<Solution<double>> expected(std::size(calls));
  for (std::size_t k = 0; k < std::size(calls); ++k) {
    SolveReport report;
    ASSERT_TRUE(bench::solver::solveLinear(calls[k].net, calls[k].st, expected[k], report, Factoring::Dense));
  }
  for (std::size_t k = 0; k < std::size(calls); ++k) {
    SCOPED_TRACE(k);
    Solution<double> sol;
    SolveReport report;
    ASSERT_TRUE(bench::solver::solveLinear(calls[k].net, calls[k].st, sol, report)) << narrow(report.error);
    ASSERT_EQ(sol.i.size(), expected[k].i.size());
    for (std::size_t n = 0; n < sol.i.size(); ++n) {
      EXPECT_NEAR(sol.i[n], expected[k].i[n], 1e-12) << "current of branch " << n;
      EXPECT_NEAR(sol.v[n], expected[k].v[n], 1e-9) << "voltage of branch " << n;
    }
  }
}

// Tests that a coupling of a source to a branch without a current unknown (a resistor), or
// to no branch at all, is left out with one warning that names the source, and that the
// solve goes on as without it; from call to call, as the pattern is kept.
TEST(MnaRefactor, CouplingWithoutACurrentUnknownIsLeftOutWithAWarning) {
  TestCircuit c;
  const int v1 = c.add(Kind::Voltage, 1, 0, {2, 0, 0, 0});
  const int r1 = c.add(Kind::Resistor, 1, 2, {100});
  c.addMeter(2, 0);
  c.finish();
  Network net;
  std::u16string error;
  ASSERT_TRUE(net.gather(&c.block, error)) << narrow(error);
  const std::vector<LinearBranch<double>> plain = stampsOf<double>(net, bench::kOpDc, 0);
  Solution<double> expected;
  SolveReport quiet;
  ASSERT_TRUE(bench::solver::solveLinear(net, plain, expected, quiet));
  EXPECT_TRUE(quiet.warnings.empty());
  const std::string branch = std::to_string(c.branchOf(r1));
  const struct {
    int partner;
    std::string warning;
  } rows[] = {{c.branchOf(r1), "coupling of V1 to branch " + branch + " ignored: that branch has no current unknown"},
              {99, "coupling of V1 to branch 99 ignored: that branch has no current unknown"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.partner);
    std::vector<LinearBranch<double>> st = plain;
    st[static_cast<std::size_t>(c.branchOf(v1))].mutual = {{row.partner, 5.0}};
    for (int call = 0; call < 2; ++call) {
      Solution<double> sol;
      SolveReport report;
      ASSERT_TRUE(bench::solver::solveLinear(net, st, sol, report)) << narrow(report.error);
      ASSERT_EQ(report.warnings.size(), 1u);
      EXPECT_EQ(narrow(report.warnings[0]), row.warning);
      for (std::size_t n = 0; n < sol.i.size(); ++n) EXPECT_DOUBLE_EQ(sol.i[n], expected.i[n]) << "branch " << n;
    }
  }
}

}  // namespace
}  // namespace kv::test
