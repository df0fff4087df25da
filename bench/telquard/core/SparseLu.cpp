#include "bench/telquard/core/SparseLu.h"

#include <Eigen/OrderingMethods>
#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>

namespace kv::bench::solver {

namespace {

// The size that pivots are compared by: |re| + |im| for complex values, as cheap as the
// real magnitude and within a factor √2 of the modulus.
double magnitude(double x) { return std::fabs(x); }
double magnitude(const std::complex<double>& x) { return std::fabs(x.real()) + std::fabs(x.imag()); }

bool finite(double x) { return std::isfinite(x); }
bool finite(const std::complex<double>& x) { return std::isfinite(x.real()) && std::isfinite(x.imag()); }

}  // namespace

template <class S>
void SparseLu<S>::analyse(int n, const int* colStart, const int* rowIndex) {
  n_ = n;
  const int nnz = colStart[n];
  colStart_.assign(colStart, colStart + n + 1);
  rowIndex_.assign(rowIndex, rowIndex + nnz);
  // Approximate minimum degree on the pattern of A + Aᵀ: circuit matrices are nearly
  // symmetric in pattern, and the pivoting then mostly keeps to the diagonal.
  Eigen::SparseMatrix<double, Eigen::ColMajor, int> pattern(n, n);
  pattern.reserve(nnz);
  for (int c = 0; c < n; ++c) {
    pattern.startVec(c);
    for (int t = colStart[c]; t < colStart[c + 1]; ++t) pattern.insertBack(rowIndex[t], c) = 1.0;
  }
  pattern.finalize();
  Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> perm;
  Eigen::AMDOrdering<int>()(pattern, perm);
  q_.resize(static_cast<std::size_t>(n));
  if (perm.size() == n)
    for (int k = 0; k < n; ++k) q_[static_cast<std::size_t>(k)] = perm.indices()[k];
  else
    for (int k = 0; k < n; ++k) q_[static_cast<std::size_t>(k)] = k;
  factored_ = false;
  counts_ = Counts{};
  work_.assign(static_cast<std::size_t>(n), S{});
  mark_.assign(static_cast<std::size_t>(n), -1);
  solveWork_.assign(static_cast<std::size_t>(n), S{});
}

template <class S>
bool SparseLu<S>::factor(const S* values) {
  if (factored_ && refactor(values)) {
    ++counts_.refactored;
    return true;
  }
  if (factored_) ++counts_.fallbacks;
  return pivotingFactor(values);
}

// Left-looking elimination with partial pivoting: for step k, the column q_[k] of A is
// scattered into work_ (by rows of A), the earlier steps that reach it through L are found
// by a depth-first search and applied in topological order, and the pivot is chosen among
// the rows not pivoted yet: the diagonal row when it is within the tolerance of the
// largest, the largest otherwise. L keeps rows of A while factoring and steps afterwards.
template <class S>
bool SparseLu<S>::pivotingFactor(const S* values) {
  const int n = n_;
  factored_ = false;
  ++counts_.pivoting;
  p_.assign(static_cast<std::size_t>(n), -1);
  pinv_.assign(static_cast<std::size_t>(n), -1);
  std::fill(mark_.begin(), mark_.end(), -1);
  inverse_.resize(static_cast<std::size_t>(n));
  lp_.assign(1, 0);
  up_.assign(1, 0);
  li_.clear();
  lx_.clear();
  ui_.clear();
  ux_.clear();
  std::vector<int>& candidates = candidates_;  // rows of column k not pivoted yet
  for (int k = 0; k < n; ++k) {
    const int col = q_[static_cast<std::size_t>(k)];
    candidates.clear();
    reach_.clear();  // steps in the order they finish in the search
    for (int t = colStart_[static_cast<std::size_t>(col)]; t < colStart_[static_cast<std::size_t>(col) + 1]; ++t) {
      const int r = rowIndex_[static_cast<std::size_t>(t)];
      work_[static_cast<std::size_t>(r)] = values[t];
      if (mark_[static_cast<std::size_t>(r)] == k) continue;
      mark_[static_cast<std::size_t>(r)] = k;
      if (pinv_[static_cast<std::size_t>(r)] < 0) {
        candidates.push_back(r);
        continue;
      }
      // Depth-first from step pinv_[r] through the columns of L; the stack holds steps
      // and, next to each, where its column's scan stands.
      stack_.clear();
      stack_.push_back(pinv_[static_cast<std::size_t>(r)]);
      stack_.push_back(lp_[static_cast<std::size_t>(pinv_[static_cast<std::size_t>(r)])]);
      while (!stack_.empty()) {
        const int j = stack_[stack_.size() - 2];
        int& at = stack_.back();
        const int end = lp_[static_cast<std::size_t>(j) + 1];
        int down = -1;
        while (at < end) {
          const int row = li_[static_cast<std::size_t>(at++)];
          if (mark_[static_cast<std::size_t>(row)] == k) continue;
          mark_[static_cast<std::size_t>(row)] = k;
          if (pinv_[static_cast<std::size_t>(row)] < 0) {
            candidates.push_back(row);
            continue;
          }
          down = pinv_[static_cast<std::size_t>(row)];
          break;
        }
        if (down >= 0) {
          stack_.push_back(down);
          stack_.push_back(lp_[static_cast<std::size_t>(down)]);
          continue;
        }
        reach_.push_back(j);
        stack_.resize(stack_.size() - 2);
      }
    }
    // The updates, each step before the steps its column of L reaches.
    for (auto it = reach_.rbegin(); it != reach_.rend(); ++it) {
      const int j = *it;
      const S xj = work_[static_cast<std::size_t>(p_[static_cast<std::size_t>(j)])];
      if (xj == S{}) continue;
      for (int t = lp_[static_cast<std::size_t>(j)]; t < lp_[static_cast<std::size_t>(j) + 1]; ++t)
        work_[static_cast<std::size_t>(li_[static_cast<std::size_t>(t)])] -= lx_[static_cast<std::size_t>(t)] * xj;
    }
    for (const int j : reach_) {
      S& x = work_[static_cast<std::size_t>(p_[static_cast<std::size_t>(j)])];
      ui_.push_back(j);
      ux_.push_back(x);
      x = S{};
    }
    // The pivot.
    int pivotRow = -1;
    double largest = -1;
    for (const int r : candidates) {
      const double m = magnitude(work_[static_cast<std::size_t>(r)]);
      if (pivotRow < 0 || m > largest || !std::isfinite(m)) {
        pivotRow = r;
        largest = m;
      }
    }
    if (pivotRow < 0 || largest == 0) {
      for (const int r : candidates) work_[static_cast<std::size_t>(r)] = S{};
      return false;
    }
    if (col != pivotRow && pinv_[static_cast<std::size_t>(col)] < 0 && mark_[static_cast<std::size_t>(col)] == k &&
        magnitude(work_[static_cast<std::size_t>(col)]) >= kPivotTolerance * largest)
      pivotRow = col;
    const S pivot = work_[static_cast<std::size_t>(pivotRow)];
    work_[static_cast<std::size_t>(pivotRow)] = S{};
    pinv_[static_cast<std::size_t>(pivotRow)] = k;
    p_[static_cast<std::size_t>(k)] = pivotRow;
    const S inverse = S(1) / pivot;
    inverse_[static_cast<std::size_t>(k)] = inverse;
    for (const int r : candidates) {
      if (r == pivotRow) continue;
      li_.push_back(r);
      lx_.push_back(work_[static_cast<std::size_t>(r)] * inverse);
      work_[static_cast<std::size_t>(r)] = S{};
    }
    lp_.push_back(static_cast<int>(li_.size()));
    up_.push_back(static_cast<int>(ui_.size()));
  }
  // Rows become steps; U's columns in increasing steps, an order in which the
  // refactorisation can apply them without a search.
  for (int& r : li_) r = pinv_[static_cast<std::size_t>(r)];
  std::vector<std::pair<int, S>> column;
  for (int k = 0; k < n; ++k) {
    const int b = up_[static_cast<std::size_t>(k)], e = up_[static_cast<std::size_t>(k) + 1];
    if (e - b < 2) continue;
    column.clear();
    for (int t = b; t < e; ++t) column.emplace_back(ui_[static_cast<std::size_t>(t)], ux_[static_cast<std::size_t>(t)]);
    std::sort(column.begin(), column.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (int t = b; t < e; ++t) {
      ui_[static_cast<std::size_t>(t)] = column[static_cast<std::size_t>(t - b)].first;
      ux_[static_cast<std::size_t>(t)] = column[static_cast<std::size_t>(t - b)].second;
    }
  }
  aStep_.resize(rowIndex_.size());
  for (std::size_t t = 0; t < rowIndex_.size(); ++t) aStep_[t] = pinv_[static_cast<std::size_t>(rowIndex_[t])];
  byRows(lp_, li_, lRows_);
  byRows(up_, ui_, uRows_);
  factored_ = true;
  return true;
}

// The rows of a factor kept by columns: each row's columns in increasing order, with the
// place of each entry's value among the columns' values (which refactoring rewrites).
template <class S>
void SparseLu<S>::byRows(const std::vector<int>& colStart, const std::vector<int>& rowOf, Rows& rows) const {
  const auto n = static_cast<std::size_t>(n_);
  rows.start.assign(n + 1, 0);
  for (const int r : rowOf) ++rows.start[static_cast<std::size_t>(r) + 1];
  for (std::size_t k = 0; k < n; ++k) rows.start[k + 1] += rows.start[k];
  rows.column.resize(rowOf.size());
  rows.value.resize(rowOf.size());
  std::vector<int> next(rows.start.begin(), rows.start.end() - 1);
  for (std::size_t c = 0; c < n; ++c)
    for (int t = colStart[c]; t < colStart[c + 1]; ++t) {
      const int at = next[static_cast<std::size_t>(rowOf[static_cast<std::size_t>(t)])]++;
      rows.column[static_cast<std::size_t>(at)] = static_cast<int>(c);
      rows.value[static_cast<std::size_t>(at)] = t;
    }
}

// The same elimination along the kept sequence, work_ now by steps: no search, no choice.
// A pivot below the tolerance relative to the rest of its column (or not finite) means the
// kept order no longer suits these values: false, and work_ is left clean.
template <class S>
bool SparseLu<S>::refactor(const S* values) {
  const int n = n_;
  S* w = work_.data();
  const int* li = li_.data();
  const S* lxc = lx_.data();
  for (int k = 0; k < n; ++k) {
    const int col = q_[static_cast<std::size_t>(k)];
    for (int t = colStart_[static_cast<std::size_t>(col)]; t < colStart_[static_cast<std::size_t>(col) + 1]; ++t)
      w[aStep_[static_cast<std::size_t>(t)]] = values[t];
    for (int t = up_[static_cast<std::size_t>(k)]; t < up_[static_cast<std::size_t>(k) + 1]; ++t) {
      const int j = ui_[static_cast<std::size_t>(t)];
      const S xj = w[j];
      w[j] = S{};
      ux_[static_cast<std::size_t>(t)] = xj;
      if (xj == S{}) continue;
      for (int l = lp_[static_cast<std::size_t>(j)]; l < lp_[static_cast<std::size_t>(j) + 1]; ++l) w[li[l]] -= lxc[l] * xj;
    }
    const S pivot = w[k];
    w[k] = S{};
    const int lb = lp_[static_cast<std::size_t>(k)], le = lp_[static_cast<std::size_t>(k) + 1];
    double largest = 0;
    for (int l = lb; l < le; ++l) largest = std::max(largest, magnitude(w[li[l]]));
    const double m = magnitude(pivot);
    if (!(m > 0) || !(m >= kPivotTolerance * largest) || !finite(pivot) || !std::isfinite(largest)) {
      for (int l = lb; l < le; ++l) w[li[l]] = S{};
      return false;
    }
    const S inverse = S(1) / pivot;
    for (int l = lb; l < le; ++l) {
      lx_[static_cast<std::size_t>(l)] = w[li[l]] * inverse;
      w[li[l]] = S{};
    }
    inverse_[static_cast<std::size_t>(k)] = inverse;
  }
  return true;
}

// The substitutions run by rows, each unknown summed up in a register from those before
// it. Along a chain of dependent unknowns (a ladder) the one just found is mostly the
// last (forward) or first (backward) term of the next row: it is taken from the register
// rather than reloaded from where it was just stored, which would wait for that store.
// The divisions are multiplications by the kept inverses.
template <class S>
void SparseLu<S>::solve(S* b) const {
  const int n = n_;
  S* y = solveWork_.data();
  const int *p = p_.data(), *q = q_.data();
  const int *ls = lRows_.start.data(), *lc = lRows_.column.data(), *lv = lRows_.value.data();
  const int *us = uRows_.start.data(), *uc = uRows_.column.data(), *uv = uRows_.value.data();
  const S *lx = lx_.data(), *ux = ux_.data(), *inv = inverse_.data();
  S last{};
  for (int k = 0; k < n; ++k) {
    S sum = b[p[k]];
    int t = ls[k], e = ls[k + 1];
    if (t < e && lc[e - 1] == k - 1) sum -= lx[lv[--e]] * last;
    for (; t < e; ++t) sum -= lx[lv[t]] * y[lc[t]];
    y[k] = sum;
    last = sum;
  }
  for (int k = n - 1; k >= 0; --k) {
    S sum = y[k];
    int t = us[k];
    const int e = us[k + 1];
    if (t < e && uc[t] == k + 1) sum -= ux[uv[t++]] * last;
    for (; t < e; ++t) sum -= ux[uv[t]] * y[uc[t]];
    const S xk = sum * inv[k];
    y[k] = xk;
    b[q[k]] = xk;
    last = xk;
  }
}

template class SparseLu<double>;
template class SparseLu<std::complex<double>>;

}  // namespace kv::bench::solver
