// The LU of a circuit matrix, made for factoring many matrices of one pattern: the pattern
// is ordered once (approximate minimum degree on A + Aᵀ), the first factorisation pivots
// (threshold partial pivoting that prefers the diagonal) and so fixes a pivot sequence and
// the patterns of L and U, and every later factorisation of the same pattern only redoes
// the arithmetic along that sequence, column by column in a left-looking elimination.
// Each pivot of such a refactorisation is checked against the rest of its column; one that
// has become too small (the new values make the old pivot order unstable) or not finite
// makes the factorisation start again with pivoting. A matrix is singular when a column
// has no nonzero candidate pivot left in a pivoting factorisation.
//
// Real (time domain, operating point) and complex (small signal). Portable.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace kv::bench::solver {

template <class S>
class SparseLu {
 public:
  // The pattern of an n × n matrix in compressed columns (row indices sorted in each
  // column, no duplicates). Forgets any factorisation made before.
  void analyse(int n, const int* colStart, const int* rowIndex);

  // Factors the matrix with these values (in the order of the pattern's entries): a
  // refactorisation along the kept pivot sequence when there is one and it holds, a
  // pivoting factorisation otherwise. False when the matrix is singular.
  bool factor(const S* values);

  // Solves A·x = b in place (b in, x out). Only after a successful factor().
  void solve(S* b) const;

  int size() const { return n_; }
  bool factored() const { return factored_; }

  // How the factorisations went since analyse(): for the tests and the profile.
  struct Counts {
    int pivoting = 0;    // factorisations that chose their pivots
    int refactored = 0;  // refactorisations along the kept sequence that held
    int fallbacks = 0;   // refactorisations abandoned for a pivoting one
  };
  const Counts& counts() const { return counts_; }
  // Entries of L and U (with the diagonal): the fill the ordering left.
  std::size_t factorEntries() const { return li_.size() + ui_.size() + static_cast<std::size_t>(n_); }

  // The relative size below which a pivot is not taken (pivoting) or not kept
  // (refactoring): it bounds every multiplier of L by its inverse.
  static constexpr double kPivotTolerance = 1e-3;

 private:
  // A factor by rows, for the substitutions: row k's entries at start[k] … start[k + 1],
  // each with its column and the place of its value in lx_ or ux_.
  struct Rows {
    std::vector<int> start, column, value;
  };
  bool pivotingFactor(const S* values);
  bool refactor(const S* values);
  void byRows(const std::vector<int>& colStart, const std::vector<int>& rowOf, Rows& rows) const;

  int n_ = 0;
  std::vector<int> colStart_, rowIndex_;  // the pattern of A
  std::vector<int> q_;                    // step k eliminates column q_[k] of A
  std::vector<int> p_, pinv_;             // step k pivots on row p_[k]; pinv_[p_[k]] = k
  std::vector<int> aStep_;                // per entry of A: the step of its row (refactoring)
  // L (unit diagonal not stored) and U (the inverses of its diagonal apart) by columns, in
  // step numbers: column k of L holds steps after k, column k of U steps before k in
  // increasing order (the order the refactorisation applies them in).
  std::vector<int> lp_, li_, up_, ui_;
  std::vector<S> lx_, ux_, inverse_;
  Rows lRows_, uRows_;
  bool factored_ = false;
  Counts counts_;
  // Scratch of the factorisation, kept to spare the allocations.
  std::vector<S> work_;
  std::vector<int> mark_, stack_, candidates_, reach_;
  mutable std::vector<S> solveWork_;
};

extern template class SparseLu<double>;
extern template class SparseLu<std::complex<double>>;

}  // namespace kv::bench::solver
