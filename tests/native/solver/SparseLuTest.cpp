// Tests the circuit-matrix LU on the paths that a fixed pivot sequence can break: values
// that make the kept pivot order unstable (the refactorisation must give way to a pivoting
// one and the answer stay right), a matrix that becomes singular on a refactorisation,
// zero diagonals that need an off-diagonal pivot (voltage sources), and complex values.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <complex>
#include <random>
#include <vector>

#include "bench/telquard/core/SparseLu.h"

namespace kv::test {
namespace {

using bench::solver::SparseLu;
using C = std::complex<double>;

// A matrix of a fixed pattern, in compressed columns, with the dense copy the answers are
// checked against.
template <class S>
struct Patterned {
  int n = 0;
  std::vector<int> colStart{0}, rowIndex;
  std::vector<S> values;

  // The pattern: the entries of `mask` that are true, column by column.
  explicit Patterned(const std::vector<std::vector<bool>>& mask) : n(static_cast<int>(mask.size())) {
    for (int c = 0; c < n; ++c) {
      for (int r = 0; r < n; ++r)
        if (mask[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) rowIndex.push_back(r);
      colStart.push_back(static_cast<int>(rowIndex.size()));
    }
    values.assign(rowIndex.size(), S{});
  }
  void set(int r, int c, S v) {
    for (int t = colStart[static_cast<std::size_t>(c)]; t < colStart[static_cast<std::size_t>(c) + 1]; ++t)
      if (rowIndex[static_cast<std::size_t>(t)] == r) {
        values[static_cast<std::size_t>(t)] = v;
        return;
      }
    ADD_FAILURE() << "(" << r << ", " << c << ") is not in the pattern";
  }
  Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic> dense() const {
    Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic> m = Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic>::Zero(n, n);
    for (int c = 0; c < n; ++c)
      for (int t = colStart[static_cast<std::size_t>(c)]; t < colStart[static_cast<std::size_t>(c) + 1]; ++t)
        m(rowIndex[static_cast<std::size_t>(t)], c) = values[static_cast<std::size_t>(t)];
    return m;
  }
};

// Factors a's values with lu and checks that x = lu.solve(b) solves the dense system to
// a relative residual of 1e-12.
template <class S>
void expectSolves(SparseLu<S>& lu, const Patterned<S>& a) {
  ASSERT_TRUE(lu.factor(a.values.data()));
  Eigen::Matrix<S, Eigen::Dynamic, 1> b(a.n);
  for (int k = 0; k < a.n; ++k) b(k) = S(static_cast<double>(k % 7) - 3.0);
  std::vector<S> x(b.data(), b.data() + a.n);
  lu.solve(x.data());
  const Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic> m = a.dense();
  const Eigen::Matrix<S, Eigen::Dynamic, 1> xs = Eigen::Map<const Eigen::Matrix<S, Eigen::Dynamic, 1>>(x.data(), a.n);
  const double residual = (m * xs - b).norm();
  const double scale = m.norm() * xs.norm() + b.norm();
  EXPECT_LE(residual, 1e-12 * scale);
}

std::vector<std::vector<bool>> full(int n) { return std::vector<std::vector<bool>>(static_cast<std::size_t>(n), std::vector<bool>(static_cast<std::size_t>(n), true)); }

// Tests that a pivot which the new values make tiny against its column is not kept: the
// first factorisation of [[1, 1], [1, 0.5]] pivots on a diagonal entry, and along that
// order [[1e-12, 1], [1, 1e-12]] would divide by 1e-12; the LU must pivot afresh.
template <class S>
void pivotOrderGoesBad() {
  Patterned<S> a(full(2));
  SparseLu<S> lu;
  lu.analyse(a.n, a.colStart.data(), a.rowIndex.data());
  a.set(0, 0, S(1));
  a.set(1, 0, S(1));
  a.set(0, 1, S(1));
  a.set(1, 1, S(0.5));
  expectSolves(lu, a);
  EXPECT_EQ(lu.counts().pivoting, 1);
  // The same order still holds for values of the same kind.
  a.set(0, 0, S(3));
  expectSolves(lu, a);
  EXPECT_EQ(lu.counts().refactored, 1);
  // The kept first pivot (whichever diagonal it was) becomes 1e-12 against a column of 1.
  a.set(0, 0, S(1e-12));
  a.set(1, 1, S(1e-12));
  expectSolves(lu, a);
  EXPECT_EQ(lu.counts().fallbacks, 1);
  EXPECT_EQ(lu.counts().pivoting, 2);
}

TEST(SparseLu, PivotOrderThatGoesBadIsRedoneReal) { pivotOrderGoesBad<double>(); }
TEST(SparseLu, PivotOrderThatGoesBadIsRedoneComplex) { pivotOrderGoesBad<C>(); }

// Tests that a matrix that becomes singular on a refactorisation is reported singular (not
// solved with a zero or tiny pivot), and that the next regular matrix of the pattern
// factors again.
template <class S>
void singularOnRefactor() {
  Patterned<S> a(full(3));
  SparseLu<S> lu;
  lu.analyse(a.n, a.colStart.data(), a.rowIndex.data());
  const S regular[3][3] = {{S(4), S(1), S(0)}, {S(1), S(4), S(1)}, {S(0), S(1), S(4)}};
  // Rows 0 and 2 alike: whatever the order, the updates keep them alike and one of them
  // ends exactly zero.
  const S singular[3][3] = {{S(1), S(2), S(3)}, {S(4), S(5), S(6)}, {S(1), S(2), S(3)}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a.set(r, c, regular[r][c]);
  expectSolves(lu, a);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a.set(r, c, singular[r][c]);
  EXPECT_FALSE(lu.factor(a.values.data()));
  EXPECT_FALSE(lu.factored());
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a.set(r, c, regular[r][c]);
  expectSolves(lu, a);
}

TEST(SparseLu, SingularOnRefactorIsRefusedReal) { singularOnRefactor<double>(); }
TEST(SparseLu, SingularOnRefactorIsRefusedComplex) { singularOnRefactor<C>(); }

// Tests a zero diagonal, as a voltage source's current unknown has: [[g, 1], [1, 0]] needs
// the off-diagonal pivot, on the first factorisation and on every refactorisation.
TEST(SparseLu, ZeroDiagonalTakesTheOffDiagonalPivot) {
  Patterned<double> a(full(2));
  SparseLu<double> lu;
  lu.analyse(a.n, a.colStart.data(), a.rowIndex.data());
  a.set(0, 1, 1);
  a.set(1, 0, 1);
  for (double g : {0.0, 1e-3, 1.0, 1e6, 0.0}) {
    SCOPED_TRACE(g);
    a.set(0, 0, g);
    expectSolves(lu, a);
  }
}

// Tests random matrices of one sparse pattern (a nonzero diagonal is not promised: every
// fifth diagonal entry is left out of it, others drawn across twelve decades and now and
// then zero) factored over and over: each answer is right, whichever path gave it, and
// both paths are taken.
template <class S>
void randomValuesOnOnePattern() {
  std::mt19937 rng(424242);
  auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const int n = 60;
  std::vector<std::vector<bool>> mask(static_cast<std::size_t>(n), std::vector<bool>(static_cast<std::size_t>(n), false));
  for (int k = 0; k < n; ++k) {
    mask[static_cast<std::size_t>(k)][static_cast<std::size_t>(k)] = k % 5 != 0;
    // A ring keeps every row and column nonzero; random entries add fill.
    mask[static_cast<std::size_t>(k)][static_cast<std::size_t>((k + 1) % n)] = true;
    mask[static_cast<std::size_t>((k + 1) % n)][static_cast<std::size_t>(k)] = true;
    for (int e = 0; e < 2; ++e)
      mask[static_cast<std::size_t>(k)][static_cast<std::size_t>(std::uniform_int_distribution<int>(0, n - 1)(rng))] = true;
  }
  Patterned<S> a(mask);
  SparseLu<S> lu;
  lu.analyse(a.n, a.colStart.data(), a.rowIndex.data());
  auto value = [&]() -> S {
    const double m = std::pow(10.0, uniform(-6, 6)) * (uniform(0, 1) < 0.5 ? -1 : 1);
    if constexpr (std::is_same_v<S, double>) return m;
    else return S(m * std::cos(uniform(0, 6.3)), m * std::sin(uniform(0, 6.3)));
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Most rounds move the values a little (the order holds), some redraw them all.
    const bool redraw = round % 10 == 0;
    for (S& v : a.values) v = redraw ? value() : v * S(uniform(0.9, 1.1));
    if (redraw && round % 20 == 0) a.values[static_cast<std::size_t>(round) % a.values.size()] = S{};
    expectSolves(lu, a);
  }
  EXPECT_GT(lu.counts().refactored, 100);
  EXPECT_GT(lu.counts().pivoting, 1);
}

TEST(SparseLu, RandomValuesOnOnePatternReal) { randomValuesOnOnePattern<double>(); }
TEST(SparseLu, RandomValuesOnOnePatternComplex) { randomValuesOnOnePattern<C>(); }

// Tests that a column with no candidate pivot at all (a structurally singular pattern)
// is refused rather than factored.
TEST(SparseLu, StructurallySingularPatternIsRefused) {
  std::vector<std::vector<bool>> mask = {{true, true, false}, {true, true, false}, {true, true, false}};
  mask[2][2] = false;
  Patterned<double> a(mask);
  a.values.assign(a.values.size(), 1.0);
  a.set(0, 0, 3);
  SparseLu<double> lu;
  lu.analyse(a.n, a.colStart.data(), a.rowIndex.data());
  EXPECT_FALSE(lu.factor(a.values.data()));
}

}  // namespace
}  // namespace kv::test
