// Tests of the bench solver's fundamental loop matrix: the sizes and rows it refuses, and,
// over random assembled circuits, that its loops are loops (TAᵀ·TC = 0) and independent
// (rank b − l).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "FakeHost.h"
#include "RandomCircuit.h"
#include "bench/telquard/core/CycMat.h"
#include "plugin/core/TextFields.h"

namespace kv::circuit::testing {
namespace {

using Rows = std::vector<std::vector<double>>;

void fill(DynMatrix& m, const Rows& rows, int64_t cols) {
  m.allocate(static_cast<int64_t>(rows.size()), cols);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size() && static_cast<int64_t>(c) < cols; ++c) m.row(r)[c] = rows[r][c];
}

// Branches as (from, to) node pairs, as TA rows over `nodes` columns.
Rows incidence(const std::vector<std::pair<int, int>>& branches, int nodes) {
  Rows rows;
  for (auto [a, b] : branches) {
    std::vector<double> row(static_cast<size_t>(nodes), 0.0);
    row[a] = -1;
    row[b] = 1;
    rows.push_back(row);
  }
  return rows;
}

// Rank of a matrix of small integers by elimination.
int rank(Rows m) {
  int r = 0;
  const size_t cols = m.empty() ? 0 : m[0].size();
  for (size_t c = 0; c < cols && r < static_cast<int>(m.size()); ++c) {
    size_t p = static_cast<size_t>(r);
    while (p < m.size() && std::fabs(m[p][c]) < 1e-9) ++p;
    if (p == m.size()) continue;
    std::swap(m[p], m[static_cast<size_t>(r)]);
    for (size_t i = 0; i < m.size(); ++i) {
      if (i == static_cast<size_t>(r) || std::fabs(m[i][c]) < 1e-9) continue;
      const double f = m[i][c] / m[static_cast<size_t>(r)][c];
      for (size_t k = 0; k < cols; ++k) m[i][k] -= f * m[static_cast<size_t>(r)][k];
    }
    ++r;
  }
  return r;
}

// Checks that TC's columns are b − l independent loops of TA.
void expectLoops(const DynMatrix& ta, const DynMatrix& tc, int64_t b, int64_t nodes) {
  const int64_t loops = b - (nodes - 1);
  Rows columns;
  for (int64_t q = 0; q < loops; ++q) {
    std::vector<double> col;
    for (int64_t r = 0; r < b; ++r) {
      const double v = tc.row(r)[q];
      ASSERT_TRUE(v == 0 || v == 1 || v == -1) << v;
      col.push_back(v);
    }
    for (int64_t n = 0; n < nodes; ++n) {
      double sum = 0;
      for (int64_t r = 0; r < b; ++r) sum += ta.row(r)[n] * col[static_cast<size_t>(r)];
      EXPECT_EQ(sum, 0.0) << "loop " << q << " at node " << n;
    }
    columns.push_back(col);
  }
  EXPECT_EQ(rank(columns), loops);
}

TEST(CycMat, FillsTheLoopsOfABridge) {
  // Wheatstone bridge: 6 branches on nodes 0 … 3, three loops.
  const std::vector<std::pair<int, int>> branches{{0, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 0}, {3, 0}};
  DynMatrix ta;
  fill(ta, incidence(branches, 4), 4);
  DynMatrix tc;
  fill(tc, Rows(6, std::vector<double>(3, 7.0)), 3);  // every cell is written
  ASSERT_FALSE(bench::cycMat(ta.var(), 5, 2, tc.var(), 2));
  expectLoops(ta, tc, 6, 4);
}

TEST(CycMat, ParallelBranchesMakeOneLoopEach) {
  DynMatrix ta;
  fill(ta, incidence({{0, 1}, {1, 0}, {0, 1}}, 2), 2);
  DynMatrix tc;
  fill(tc, Rows(3, std::vector<double>(2, 0.0)), 2);
  ASSERT_FALSE(bench::cycMat(ta.var(), 2, 0, tc.var(), 1));
  expectLoops(ta, tc, 3, 2);
}

// What CycMat refuses: one row per fault, on the bridge's TA unless the row changes it.
struct Refusal {
  const char* name;
  Rows ta;
  int64_t taCols;
  int32_t b1, l1, m1;
  int64_t tcRows, tcCols;
};

const Rows kTriangle = incidence({{0, 1}, {1, 2}, {2, 0}}, 3);

class CycMatRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(CycMatRefusal, ReturnsTrueAndLeavesTCAlone) {
  const Refusal& c = GetParam();
  DynMatrix ta;
  fill(ta, c.ta, c.taCols);
  DynMatrix tc;
  fill(tc, Rows(static_cast<size_t>(c.tcRows), std::vector<double>(static_cast<size_t>(c.tcCols), 5.0)), c.tcCols);
  EXPECT_TRUE(bench::cycMat(ta.var(), c.b1, c.l1, tc.var(), c.m1));
  for (int64_t r = 0; r < c.tcRows; ++r)
    for (int64_t q = 0; q < c.tcCols; ++q) EXPECT_EQ(tc.row(r)[q], 5.0);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Rows, CycMatRefusal, ::testing::Values(
    Refusal{"RowCount", kTriangle, 3, 3, 1, 1, 3, 1},
    Refusal{"RowLength", kTriangle, 3, 2, 2, -1, 3, 0},  // 4 columns announced, 3 there
    Refusal{"LoopCountNotBMinusL", kTriangle, 3, 2, 1, 1, 3, 2},
    Refusal{"TCRows", kTriangle, 3, 2, 1, 0, 2, 1},
    Refusal{"TCRowLength", kTriangle, 3, 2, 1, 0, 3, 2},
    Refusal{"TwoMinusOnes", {{-1, -1, 1}, {0, -1, 1}, {1, 0, -1}}, 3, 2, 1, 0, 3, 1},
    Refusal{"NoPlusOne", {{-1, 0, 0}, {0, -1, 1}, {1, 0, -1}}, 3, 2, 1, 0, 3, 1},
    Refusal{"SelfLoopRow", {{0, 0, 0}, {0, -1, 1}, {1, 0, -1}}, 3, 2, 1, 0, 3, 1},
    Refusal{"OtherValue", {{-1, 2, 0}, {0, -1, 1}, {1, 0, -1}}, 3, 2, 1, 0, 3, 1},
    Refusal{"NaN", {{-1, 1, kNaN}, {0, -1, 1}, {1, 0, -1}}, 3, 2, 1, 0, 3, 1},
    // Two separate loops on 0–1 and 2–3: b − l is 1 but there are two chords.
    Refusal{"NotConnected", incidence({{0, 1}, {1, 0}, {2, 3}, {3, 2}}, 4), 4, 3, 2, 0, 4, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The triangle that most refusal rows start from is accepted as it is.
TEST(CycMat, AcceptsTheTriangleOfTheRefusalTable) {
  DynMatrix ta;
  fill(ta, kTriangle, 3);
  DynMatrix tc;
  fill(tc, Rows(3, std::vector<double>(1, 0.0)), 1);
  EXPECT_FALSE(bench::cycMat(ta.var(), 2, 1, tc.var(), 0));
}

TEST(CycMat, RefusesNilMatrices) {
  DynMatrix ta;
  fill(ta, kTriangle, 3);
  EXPECT_TRUE(bench::cycMat(nullptr, 2, 1, ta.var(), 0));
  EXPECT_TRUE(bench::cycMat(ta.var(), 2, 1, nullptr, 0));
}

class AssembledLoops : public ::testing::TestWithParam<uint32_t> {};

// Tests, over random connected circuits, the incidence matrix rows and the loops of TC.
TEST_P(AssembledLoops, AreIndependentLoopsOfTheIncidenceMatrix) {
  RandomCircuit rc = randomCircuit(GetParam(), RandomOptions{2 + static_cast<int>(GetParam() % 25), false});
  FakeEnv env;
  Circuit out;
  ASSERT_EQ(assemble(rc.host.input(rc.meter), Engine::Frequency, env, out), Outcome::Complete) << narrow(out.s1);
  ASSERT_EQ(out.TA.rows(), out.b);
  for (int r = 0; r < out.b; ++r) {
    int minus = 0, plus = 0;
    for (int n = 0; n <= out.l; ++n) {
      const double v = out.TA.row(r)[n];
      minus += v == -1;
      plus += v == 1;
      if (v != 0) EXPECT_TRUE(v == 1 || v == -1) << v;
    }
    EXPECT_EQ(minus, 1) << "row " << r;
    EXPECT_EQ(plus, 1) << "row " << r;
  }
  expectLoops(out.TA, out.TC, out.b, out.l + 1);
}

INSTANTIATE_TEST_SUITE_P(Random, AssembledLoops, ::testing::Range(1u, 201u));

}  // namespace
}  // namespace kv::circuit::testing
