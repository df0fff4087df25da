// What the sparse-solve suites share: the stamps of every branch of a network as the
// solver takes them, and the check that the sparse LU and the dense full-pivoting LU give
// the same solution of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <type_traits>
#include <vector>

#include "bench/telquard/core/BranchStamp.h"
#include "bench/telquard/core/Mna.h"
#include "bench/telquard/core/Network.h"
#include "plugin/core/TextFields.h"

namespace kv::test {

// The stamps of every branch for op (kOpDc or kOpAc at f).
template <class S>
std::vector<bench::solver::LinearBranch<S>> stampsOf(const bench::solver::Network& net, uint16_t op, double f) {
  std::vector<bench::solver::LinearBranch<S>> st(static_cast<std::size_t>(net.branches()));
  for (int n = 0; n < net.branches(); ++n) {
    bench::BranchStamp s;
    s.frequency = f;
    std::u16string error;
    EXPECT_TRUE(net.stamp(n, op, s, error));
    bench::solver::LinearBranch<S>& l = st[static_cast<std::size_t>(n)];
    l.form = s.form;
    if constexpr (std::is_same_v<S, double>) {
      l.y = s.yRe;
      l.src = s.srcRe;
    } else {
      l.y = S(s.yRe, s.yIm);
      l.src = S(s.srcRe, s.srcIm);
    }
  }
  return st;
}

// Sparse and dense solves of the same stamps agree to 1e-9 of the largest value.
template <class S>
void expectSparseMatchesDense(const bench::solver::Network& net, const std::vector<bench::solver::LinearBranch<S>>& st) {
  using bench::solver::Factoring;
  bench::solver::Solution<S> sparse, dense;
  bench::solver::SolveReport rs, rd;
  ASSERT_TRUE(bench::solver::solveLinear(net, st, sparse, rs, Factoring::Sparse)) << narrow(rs.error);
  ASSERT_TRUE(bench::solver::solveLinear(net, st, dense, rd, Factoring::Dense)) << narrow(rd.error);
  double scale = 1e-12;
  for (std::size_t n = 0; n < dense.v.size(); ++n) scale = std::max({scale, std::abs(dense.v[n]), std::abs(dense.i[n])});
  for (std::size_t n = 0; n < dense.v.size(); ++n) {
    EXPECT_LE(std::abs(sparse.v[n] - dense.v[n]), 1e-9 * scale) << "voltage of branch " << n;
    EXPECT_LE(std::abs(sparse.i[n] - dense.i[n]), 1e-9 * scale) << "current of branch " << n;
  }
}

}  // namespace kv::test
