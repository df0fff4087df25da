#include "bench/telquard/core/CycMat.h"

#include <numeric>
#include <vector>

#include "plugin/DynArray.h"

namespace kv::bench {

namespace {

class Forest {
 public:
  explicit Forest(int64_t nodes) : parent_(static_cast<size_t>(nodes)) {
    std::iota(parent_.begin(), parent_.end(), int32_t{0});
  }
  int32_t root(int32_t x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }
  bool join(int32_t a, int32_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return false;
    parent_[a] = b;
    return true;
  }

 private:
  std::vector<int32_t> parent_;
};

bool fill(double** const* ta, int32_t bMinus1, int32_t lMinus1, double** const* tc, int32_t mMinus1) {
  if (ta == nullptr || tc == nullptr) return true;
  const int64_t b = int64_t{bMinus1} + 1;
  const int64_t nodes = int64_t{lMinus1} + 2;  // columns of TA: nodes 0 … l
  const int64_t loops = int64_t{mMinus1} + 1;
  if (b < 0 || nodes < 1 || loops < 0 || loops != b - (nodes - 1)) return true;
  const DynVar<double*> taRows(ta), tcRows(tc);
  if (taRows.size() != b || tcRows.size() != b) return true;

  std::vector<int32_t> from(static_cast<size_t>(b)), to(static_cast<size_t>(b));
  for (int64_t r = 0; r < b; ++r) {
    const DynVar<double> row(taRows.at(r));
    if (row.size() != nodes) return true;
    const double* v = row.data();
    int64_t minus = -1, plus = -1;
    for (int64_t c = 0; c < nodes; ++c) {
      if (v[c] == 0.0) continue;
      if (v[c] == -1.0 && minus < 0) minus = c;
      else if (v[c] == 1.0 && plus < 0) plus = c;
      else return true;  // a second −1 or +1, or any other value (NaN included)
    }
    if (minus < 0 || plus < 0) return true;
    from[r] = static_cast<int32_t>(minus);
    to[r] = static_cast<int32_t>(plus);
  }
  for (int64_t r = 0; r < b; ++r)
    if (DynVar<double>(tcRows.at(r)).size() != loops) return true;

  // Tree branches in branch order; the others are the chords, one loop each. With exactly
  // b − l chords the tree spans all l + 1 nodes.
  Forest forest(nodes);
  std::vector<int32_t> chords;
  std::vector<std::vector<int32_t>> treeAt(static_cast<size_t>(nodes));  // tree branches per node
  for (int32_t r = 0; r < b; ++r) {
    if (forest.join(from[r], to[r])) {
      treeAt[from[r]].push_back(r);
      treeAt[to[r]].push_back(r);
    } else {
      chords.push_back(r);
    }
  }
  if (static_cast<int64_t>(chords.size()) != loops) return true;

  // Root the tree at node 0: parent node, branch to the parent, depth.
  std::vector<int32_t> up(static_cast<size_t>(nodes), -1), upBranch(static_cast<size_t>(nodes), -1),
      depth(static_cast<size_t>(nodes), -1);
  std::vector<int32_t> queue{0};
  depth[0] = 0;
  for (size_t q = 0; q < queue.size(); ++q) {
    const int32_t x = queue[q];
    for (int32_t r : treeAt[x]) {
      const int32_t y = from[r] == x ? to[r] : from[r];
      if (depth[y] >= 0) continue;
      depth[y] = depth[x] + 1;
      up[y] = x;
      upBranch[y] = r;
      queue.push_back(y);
    }
  }

  for (int64_t r = 0; r < b; ++r) {
    double* row = tcRows.at(r)[0];
    for (int64_t q = 0; q < loops; ++q) row[q] = 0.0;
  }
  for (size_t q = 0; q < chords.size(); ++q) {
    const int32_t chord = chords[q];
    tcRows.at(chord)[0][q] = 1.0;
    // Back from the chord's end 1 to its end 0: up from end 1 to the common ancestor
    // (along a branch when it points up), then down to end 0 (along it when it points down).
    int32_t x = to[chord], y = from[chord];
    while (x != y) {
      if (depth[x] >= depth[y]) {
        const int32_t br = upBranch[x];
        tcRows.at(br)[0][q] = from[br] == x ? 1.0 : -1.0;
        x = up[x];
      } else {
        const int32_t br = upBranch[y];
        tcRows.at(br)[0][q] = from[br] == up[y] ? 1.0 : -1.0;
        y = up[y];
      }
    }
  }
  return false;
}

}  // namespace

bool cycMat(double** const* ta, int32_t bMinus1, int32_t lMinus1, double** const* tc, int32_t mMinus1) {
  try {
    return fill(ta, bMinus1, lMinus1, tc, mMinus1);
  } catch (...) {
    return true;  // no memory for the tree: TC is not filled
  }
}

}  // namespace kv::bench
