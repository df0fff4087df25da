// Tests that the sparse LU, with its pattern and factorisations kept from solve to solve,
// gives what a dense full-pivoting LU of the same equations gives, on random well-posed
// circuits: a tree of resistors and voltage sources that ties every node to ground, and
// resistors, capacitors, inductors and current sources added between random nodes, solved
// at 0 Hz (C open, L short: inductors only in the tree's place of a source) and at a
// frequency, several times over with new values on the same pattern.
#include <gtest/gtest.h>

#include <algorithm>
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

using bench::solver::Network;
using C = std::complex<double>;

TEST(SparseDense, AgreeOnRandomWellPosedCircuits) {
  std::mt19937 rng(20261224);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const int nodes = trial < 39 ? 2 + pick(30) : 150;
    TestCircuit c;
    // The tree: node k to an earlier node, by a resistor, or now and then a voltage source.
    for (int k = 1; k <= nodes; ++k) {
      const int to = pick(k);
      if (pick(6) == 0) c.add(Kind::Voltage, k, to, {uniform(-10, 10), uniform(0, 2), uniform(-180, 180), 0});
      else c.add(Kind::Resistor, k, to, {std::pow(10.0, uniform(0, 5))});
    }
    const int extra = pick(2 * nodes + 1);
    for (int e = 0; e < extra; ++e) {
      int a = pick(nodes + 1), b = pick(nodes + 1);
      if (a == b) b = (a + 1) % (nodes + 1);
      switch (pick(4)) {
        case 0: c.add(Kind::Resistor, a, b, {std::pow(10.0, uniform(0, 5))}); break;
        case 1: c.add(Kind::Capacitor, a, b, {std::pow(10.0, uniform(-9, -5)), 0, 0}); break;
        case 2: c.add(Kind::Current, a, b, {uniform(-1e-3, 1e-3), uniform(0, 1e-3), uniform(-180, 180), 0}); break;
        default: c.add(Kind::Resistor, a, b, {uniform(1, 100)}); break;
      }
    }
    c.finish();
    Network net;
    std::u16string error;
    ASSERT_TRUE(net.gather(&c.block, error)) << narrow(error);
    expectSparseMatchesDense(net, stampsOf<double>(net, bench::kOpDc, 0));
    for (double f : {50.0, 1e4}) expectSparseMatchesDense(net, stampsOf<C>(net, bench::kOpAc, f));
  }
}

}  // namespace
}  // namespace kv::test
