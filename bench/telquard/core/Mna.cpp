#include "bench/telquard/core/Mna.h"

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <array>
#include <atomic>
#include <cmath>
#include <numeric>

#include "bench/telquard/core/FloatText.h"
#include "bench/telquard/core/SparseLu.h"
#include "bench/telquard/core/ThreadCache.h"
#include "plugin/core/TextFields.h"

namespace kv::bench::solver {

namespace {

template <class S>
bool finiteValue(const S& x) {
  if constexpr (std::is_same_v<S, double>) return std::isfinite(x);
  else return std::isfinite(x.real()) && std::isfinite(x.imag());
}

class UnionFind {
 public:
  explicit UnionFind(int n) : parent_(static_cast<std::size_t>(n)) { std::iota(parent_.begin(), parent_.end(), 0); }
  int find(int x) {
    while (parent_[static_cast<std::size_t>(x)] != x) {
      parent_[static_cast<std::size_t>(x)] = parent_[static_cast<std::size_t>(parent_[static_cast<std::size_t>(x)])];
      x = parent_[static_cast<std::size_t>(x)];
    }
    return x;
  }
  void join(int a, int b) { parent_[static_cast<std::size_t>(find(a))] = find(b); }

 private:
  std::vector<int> parent_;
};

// "V1, V2 and V3".
std::u16string listOf(const std::vector<std::u16string>& names) {
  constexpr std::size_t kShown = 6;
  std::u16string out;
  const std::size_t n = std::min(names.size(), kShown);
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) out += (k + 1 == n && names.size() <= kShown) ? u" and " : u", ";
    out += names[k];
  }
  if (names.size() > kShown) out += u" and " + decimal(static_cast<int64_t>(names.size() - kShown)) + u" more";
  return out;
}

// A branch that fixes its voltage without any impedance: a voltage source, or a short
// circuit at the frequency solved (an inductor at 0 Hz, a resistance of 0).
template <class S>
bool fixesVoltage(const LinearBranch<S>& s) {
  if (s.form != kThevenin || s.y != S{}) return false;
  for (const auto& m : s.mutual)
    if (m.second != S{}) return false;
  return true;
}

// The structures that leave the equations without a unique solution, found on the graph
// of the branches before any factorisation, so that the reason can name them. False with
// the reason in `error`.
template <class S>
bool structurallySound(const Network& net, const std::vector<LinearBranch<S>>& st, std::u16string& error,
                       const GroundTies* ties) {
  const int b = net.branches();
  const int nodes = net.nodes() + 1;
  // Loops of branches that fix their voltage: a forest of them, and the branch that closes
  // a cycle in it.
  UnionFind fixed(nodes);
  std::vector<std::vector<std::pair<int, int>>> forest(static_cast<std::size_t>(nodes));  // node → (branch, other node)
  for (int n = 0; n < b; ++n) {
    if (!fixesVoltage(st[static_cast<std::size_t>(n)])) continue;
    const int a = net.branch(n).from, c = net.branch(n).to;
    if (a == c) {
      error = branchName(net, n) + u" is a voltage source or short circuit with both ends on " + net.nodeName(a);
      return false;
    }
    if (fixed.find(a) == fixed.find(c)) {
      // The path from a to c in the forest, by a search that remembers how it came.
      std::vector<int> via(static_cast<std::size_t>(nodes), -2);
      std::vector<int> queue{a};
      via[static_cast<std::size_t>(a)] = -1;
      for (std::size_t q = 0; q < queue.size() && via[static_cast<std::size_t>(c)] == -2; ++q)
        for (const auto& [br, other] : forest[static_cast<std::size_t>(queue[q])])
          if (via[static_cast<std::size_t>(other)] == -2) {
            via[static_cast<std::size_t>(other)] = br;
            queue.push_back(other);
          }
      std::vector<std::u16string> names{branchName(net, n)};
      for (int at = c; at != a && via[static_cast<std::size_t>(at)] >= 0;) {
        const int br = via[static_cast<std::size_t>(at)];
        names.push_back(branchName(net, br));
        at = net.branch(br).from == at ? net.branch(br).to : net.branch(br).from;
      }
      error = listOf(names) + u" form a loop of voltage sources or short circuits: their voltages cannot all hold";
      return false;
    }
    fixed.join(a, c);
    forest[static_cast<std::size_t>(a)].emplace_back(n, c);
    forest[static_cast<std::size_t>(c)].emplace_back(n, a);
  }
  // Nodes that no branch with an admittance, an impedance or a fixed voltage ties to ground.
  UnionFind tied(nodes);
  for (int n = 0; n < b; ++n) {
    const LinearBranch<S>& s = st[static_cast<std::size_t>(n)];
    if (s.form == kThevenin || s.y != S{}) tied.join(net.branch(n).from, net.branch(n).to);
  }
  if (ties)
    for (int node : ties->nodes)
      if (node > 0 && node < nodes) tied.join(node, 0);
  const int ground = tied.find(0);
  for (int node = 1; node < nodes; ++node) {
    const int group = tied.find(node);
    if (group == ground) continue;
    std::vector<std::u16string> members, cut;
    for (int m = 1; m < nodes; ++m)
      if (tied.find(m) == group) members.push_back(net.nodeName(m));
    for (int n = 0; n < b; ++n) {
      const bool in0 = tied.find(net.branch(n).from) == group, in1 = tied.find(net.branch(n).to) == group;
      if (in0 != in1) cut.push_back(branchName(net, n));
    }
    const std::u16string where = listOf(members) + (members.size() == 1 ? u" has" : u" have");
    if (cut.empty()) error = where + u" no path to ground";
    else
      error = listOf(cut) + (cut.size() == 1 ? u" is a current source or open circuit that alone connects "
                                             : u" form a cut set of current sources or open circuits: ") +
              (cut.size() == 1 ? listOf(members) + u", which has no other path to ground" : where + u" no other path to ground");
    return false;
  }
  return true;
}

template <class S>
using SparseMatrix = Eigen::SparseMatrix<S, Eigen::ColMajor, int>;
template <class S>
using Vector = Eigen::Matrix<S, Eigen::Dynamic, 1>;

// The last six factorisations of this thread, with the matrices they were made from: a
// matrix with the same pattern is only refactored numerically, the same matrix not at all
// (a linear circuit stepped with the same step, from point to point). A pattern is known
// by the generation of the assembly that built it, so that telling it costs nothing.
template <class S>
struct Factored {
  uint64_t pattern = 0;  // generation of the pattern analysed; 0: none
  std::vector<S> values;
  SparseLu<S> lu;
  bool valid = false;
  uint64_t used = 0;
};

template <class S>
struct FactorCache {
  static constexpr int kSlots = 6;
  std::array<Factored<S>, kSlots> slot;
  uint64_t clock = 0;
};

// The LU of the matrix of m's pattern (whose generation is `pattern`) with these values,
// from the cache where it can be. Null when the matrix is singular.
template <class S>
const SparseLu<S>* factor(const SparseMatrix<S>& m, const S* values, uint64_t pattern) {
  FactorCache<S>& cache = threadCache<FactorCache<S>>();
  const auto nnz = static_cast<std::size_t>(m.nonZeros());
  ++cache.clock;
  Factored<S>* samePat = nullptr;
  for (Factored<S>& f : cache.slot) {
    if (f.pattern != pattern) continue;
    if (f.valid && std::equal(f.values.begin(), f.values.end(), values)) {
      f.used = cache.clock;
      return &f.lu;
    }
    if (!samePat || f.used < samePat->used) samePat = &f;
  }
  // A slot never used takes the matrix (one analysis, then hits from step to step);
  // otherwise the least recently used one of the same pattern is refactored numerically.
  Factored<S>* f = nullptr;
  for (Factored<S>& g : cache.slot)
    if (g.pattern == 0) {
      f = &g;
      break;
    }
  if (!f) f = samePat;
  if (!f) {
    f = &cache.slot[0];
    for (Factored<S>& g : cache.slot)
      if (g.used < f->used) f = &g;
  }
  if (f->pattern != pattern) {
    f->lu.analyse(static_cast<int>(m.cols()), m.outerIndexPtr(), m.innerIndexPtr());
    f->pattern = pattern;
  }
  f->used = cache.clock;
  f->valid = f->lu.factor(values);
  f->values.assign(values, values + nnz);
  return f->valid ? &f->lu : nullptr;
}

// Why a matrix that passed the structural checks is still singular (a resonance exactly
// at the frequency, values that cancel): the unknown with the largest share of the null
// space, found by a dense factorisation when the circuit is small enough for one.
template <class S>
std::u16string singularAt(const Network& net, const SparseMatrix<S>& m, const std::vector<int>& current) {
  constexpr int kDenseLimit = 400;
  const std::u16string base = u"the circuit equations are singular";
  if (m.rows() > kDenseLimit) return base;
  const Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic> dense(m);
  const Eigen::FullPivLU<Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic>> lu(dense);
  if (lu.isInvertible()) return base + u" (the factorisation lost its pivot)";
  const Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic> kernel = lu.kernel();
  int worst = 0;
  for (int r = 1; r < kernel.rows(); ++r)
    if (std::abs(kernel(r, 0)) > std::abs(kernel(worst, 0))) worst = r;
  if (worst < net.nodes()) return base + u" at " + net.nodeName(worst + 1);
  for (int n = 0; n < net.branches(); ++n)
    if (current[static_cast<std::size_t>(n)] == worst) return base + u" in the current of " + branchName(net, n);
  return base;
}

// False when x is surely finite and within kLargestValue (cheap: no modulus);
// true when outOfRange must look.
inline bool mayBeOutOfRange(double x) { return !(std::fabs(x) <= kLargestValue); }
inline bool mayBeOutOfRange(const std::complex<double>& x) {
  constexpr double kPart = kLargestValue * 0.7071067811865475;  // |x| ≤ √2 · the larger part
  return !(std::fabs(x.real()) <= kPart && std::fabs(x.imag()) <= kPart);
}

template <class S>
bool outOfRange(const Network& net, int n, const S& v, const S& i, std::u16string& error) {
  if (finiteValue(v) && finiteValue(i) && std::abs(v) <= kLargestValue && std::abs(i) <= kLargestValue) return false;
  auto check = [&](const S& x, const char16_t* what, const char16_t* unit) {
    if (!finiteValue(x)) {
      error = std::u16string(u"the ") + what + u" of " + branchName(net, n) + u" is not a finite number";
      return true;
    }
    if (std::abs(x) > kLargestValue) {
      error = std::u16string(u"the ") + what + u" of " + branchName(net, n) + u" reaches " + floatToText(std::abs(x)) +
              u" " + unit + u", beyond the 3.4E38 that a meter can show";
      return true;
    }
    return false;
  };
  return check(i, u"current", u"A") || check(v, u"voltage", u"V");
}

// The matrix of the last circuit solved on this thread, with the place of every stamp's
// entries in its compressed columns: while the circuit and the forms of its branches stay
// (the same circuit from step to step), a solve only scatters the new values into them.
// The structural checks are skipped too while no branch changes between fixing a voltage,
// having no admittance, and neither.
// What the pattern of a branch's entries depends on (its ends, form and number of mutual
// partners), and what the structural checks depend on (its kind, kindOf).
struct BranchShape {
  int from = 0, to = 0;
  int mutuals = 0;
  uint8_t form = kNorton;
  uint8_t kind = 0;
};

template <class S>
struct Assembly {
  int nodes = -1;
  std::vector<BranchShape> shape;  // per branch
  std::vector<int> partners;       // the mutual partners of every branch, in branch order
  bool sound = false;              // the structural checks passed for the kinds in `shape`
  int size = 0;
  std::vector<int> current;    // current unknown of each Thevenin branch, −1 for Norton
  std::vector<int> first;      // per branch: its first entry in `where`
  std::vector<int> where;      // positions in `values`, in stamping order
  SparseMatrix<S> m;           // the pattern (its own values are set only to explain a failure)
  // The values of m's entries, and one more where the entries in ground's row or column
  // go, so that stamping them needs no test.
  std::vector<S> values;
  uint64_t pattern = 0;        // generation of m's pattern, new at every build
  // Ground's voltage (0), then the right-hand side, which the solve turns into the
  // unknowns: node k's voltage at [k], unknown u at [u + 1].
  std::vector<S> rhs;
  // The admittances (impedances) and mutual coefficients of the matrix in `values`, and the
  // LU of the last solve: a solve with the same values (a linear circuit from step to step)
  // reuses it without stamping the matrix or looking for it among the kept factorisations.
  // Null unless the last solve factored (or reused) successfully.
  std::vector<S> lastY, lastMutual;
  const SparseLu<S>* lastLu = nullptr;
  bool lastLuAccurate = false;  // lastLu's solve needed no refinement
  std::vector<S> residual;      // of a solve's refinement (refine)
  std::vector<double> residualScale;
};

// One step of iterative refinement of x, the solution of m (with these values) times x
// equals b (given in r, which it uses up), where the solve was not as good as the matrix
// allows: the residual's correction solved with the same LU. The LU keeps its pivot order
// from matrix to matrix and takes a pivot down to a thousandth of its column's largest
// entry; beside kilohms, the companions of inductors at short steps (1E10 to 1E16 ohms,
// coupled or in series) and of a capacitor straight across a source then lost the
// currents' digits down to a few parts in a million, the noise showed as kilovolts across
// the inductors, and the steps shrank to 1E-16 s until the run stalled (3 of 3,600
// generated circuits refused). A solve whose residual is within kRefineAbove of the
// magnitudes that each row sums is left as it is, bit for bit: a correction there adds
// only the residual's own rounding (a loop that carries no current read 1E-11 A).
constexpr double kRefineAbove = 1e-13;  // a few hundred units of a double's last place
// True when x was left as it was.
template <class S>
bool refine(const SparseMatrix<S>& m, const S* values, const SparseLu<S>& lu, S* x, std::vector<S>& r,
            std::vector<double>& scale) {
  const int n = static_cast<int>(m.cols());
  const int* start = m.outerIndexPtr();
  const int* row = m.innerIndexPtr();
  scale.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) scale[static_cast<std::size_t>(k)] = std::abs(r[static_cast<std::size_t>(k)]);
  for (int c = 0; c < n; ++c) {
    const S xc = x[c];
    if (xc == S{}) continue;
    for (int k = start[c]; k < start[c + 1]; ++k) {
      r[static_cast<std::size_t>(row[k])] -= values[k] * xc;
      scale[static_cast<std::size_t>(row[k])] += std::abs(values[k] * xc);
    }
  }
  double worst = 0;  // the largest residual over the magnitudes its row sums
  for (std::size_t k = 0; k < scale.size(); ++k)
    if (scale[k] > 0) worst = std::max(worst, std::abs(r[k]) / scale[k]);
  if (worst <= kRefineAbove) return true;
  lu.solve(r.data());
  for (int k = 0; k < n; ++k) x[k] += r[static_cast<std::size_t>(k)];
  return false;
}

// Generations of patterns, distinct over every thread's assemblies.
std::atomic<uint64_t> patternGenerations{0};

template <class S>
uint8_t kindOf(const LinearBranch<S>& s) {
  return static_cast<uint8_t>(fixesVoltage(s) ? 1 : (s.form == kNorton && s.y == S{}) ? 2 : 0);
}

// Calls add(row, col) for every entry of branch n in a fixed order (−1 rows or columns
// are ground and not entries).
template <class S, class F>
void entriesOf(const Network& net, const LinearBranch<S>& s, int n, const std::vector<int>& current, F&& add) {
  const int a = net.branch(n).from - 1, c = net.branch(n).to - 1;
  if (s.form == kNorton) {
    add(a, a);
    add(c, c);
    add(a, c);
    add(c, a);
    return;
  }
  const int k = current[static_cast<std::size_t>(n)];
  add(a, k);
  add(c, k);
  add(k, a);
  add(k, c);
  add(k, k);
  for (const auto& mu : s.mutual) {
    const int other = mu.first;
    add(k, other >= 0 && other < net.branches() ? current[static_cast<std::size_t>(other)] : -1);
  }
}

template <class S>
void buildPattern(const Network& net, const std::vector<LinearBranch<S>>& st, Assembly<S>& as) {
  const int b = net.branches(), l = net.nodes();
  as.current.assign(static_cast<std::size_t>(b), -1);
  as.size = l;
  for (int n = 0; n < b; ++n)
    if (st[static_cast<std::size_t>(n)].form == kThevenin) as.current[static_cast<std::size_t>(n)] = as.size++;
  std::vector<Eigen::Triplet<S, int>> entries;
  entries.reserve(static_cast<std::size_t>(5 * b + as.size));
  // Every diagonal entry is in the pattern, whatever its value.
  for (int k = 0; k < as.size; ++k) entries.emplace_back(k, k, S{});
  for (int n = 0; n < b; ++n)
    entriesOf(net, st[static_cast<std::size_t>(n)], n, as.current, [&](int r, int c) {
      if (r >= 0 && c >= 0) entries.emplace_back(r, c, S{});
    });
  as.m = SparseMatrix<S>(as.size, as.size);
  as.m.setFromTriplets(entries.begin(), entries.end());
  as.m.makeCompressed();
  as.first.assign(static_cast<std::size_t>(b) + 1, 0);
  as.where.clear();
  const int* outer = as.m.outerIndexPtr();
  const int* inner = as.m.innerIndexPtr();
  for (int n = 0; n < b; ++n) {
    as.first[static_cast<std::size_t>(n)] = static_cast<int>(as.where.size());
    entriesOf(net, st[static_cast<std::size_t>(n)], n, as.current, [&](int r, int c) {
      if (r < 0 || c < 0) {
        as.where.push_back(static_cast<int>(as.m.nonZeros()));
        return;
      }
      const int* at = std::lower_bound(inner + outer[c], inner + outer[c + 1], r);
      as.where.push_back(static_cast<int>(at - inner));
    });
  }
  as.first[static_cast<std::size_t>(b)] = static_cast<int>(as.where.size());
  as.values.assign(static_cast<std::size_t>(as.m.nonZeros()) + 1, S{});
  as.pattern = ++patternGenerations;
  as.lastY.clear();
  as.lastMutual.clear();
  as.lastLu = nullptr;
  as.nodes = l;
  as.shape.resize(static_cast<std::size_t>(b));
  as.partners.clear();
  for (int n = 0; n < b; ++n) {
    const LinearBranch<S>& s = st[static_cast<std::size_t>(n)];
    BranchShape& sh = as.shape[static_cast<std::size_t>(n)];
    sh.from = net.branch(n).from;
    sh.to = net.branch(n).to;
    sh.form = s.form;
    sh.mutuals = static_cast<int>(s.mutual.size());
    sh.kind = kindOf(s);
    for (const auto& mu : s.mutual) as.partners.push_back(mu.first);
  }
}

// What stampInto found.
enum class Stamped {
  Done,
  ValuesDiffer,  // asked to keep the last solve's values, it met others: stamp them
  ShapeDiffers,  // the circuit is not the one the pattern was built for: build it anew
};

// Stamps every branch's sources into as.rhs, and its entries into as.values unless
// `sameValues` (the last solve's values are kept: ValuesDiffer at the first admittance,
// impedance or mutual coefficient that is not the last solve's), checking on the way that
// the circuit still has the shape the pattern was built for (ShapeDiffers at the first
// branch that differs) and whether the kinds of its branches are those the structural
// checks passed (`sameKinds`). `ignored`: the first branch with a coupling to a branch
// without a current unknown, −1 when none.
template <class S>
Stamped stampInto(const Network& net, const std::vector<LinearBranch<S>>& st, Assembly<S>& as, bool sameValues,
                  bool& sameKinds, int& ignored) {
  const int b = net.branches();
  sameKinds = true;
  ignored = -1;
  if (as.nodes != net.nodes() || static_cast<int>(as.shape.size()) != b) return Stamped::ShapeDiffers;
  if (sameValues && (as.lastY.size() != st.size() || as.lastMutual.size() != as.partners.size()))
    return Stamped::ValuesDiffer;
  const bool stampValues = !sameValues;
  if (stampValues) {
    std::fill(as.values.begin(), as.values.end(), S{});
    as.lastY.resize(static_cast<std::size_t>(b));
    as.lastMutual.resize(as.partners.size());
  }
  as.rhs.assign(static_cast<std::size_t>(as.size) + 1, S{});
  S* values = as.values.data();
  S* rhs = as.rhs.data() + 1;  // ground's row, −1, lands on as.rhs[0]
  const int* current = as.current.data();
  std::size_t m = 0;
  for (int n = 0; n < b; ++n) {
    BranchShape& sh = as.shape[static_cast<std::size_t>(n)];
    const Branch& br = net.branch(n);
    const LinearBranch<S>& s = st[static_cast<std::size_t>(n)];
    if ((sh.from != br.from) | (sh.to != br.to) | (sh.form != s.form) | (sh.mutuals != static_cast<int>(s.mutual.size())))
      return Stamped::ShapeDiffers;
    if (!stampValues && s.y != as.lastY[static_cast<std::size_t>(n)]) return Stamped::ValuesDiffer;
    if (stampValues) {  // the same values have the same kinds
      const uint8_t kind = kindOf(s);
      sameKinds = sameKinds && sh.kind == kind;
      sh.kind = kind;
    }
    const int* w = as.where.data() + as.first[static_cast<std::size_t>(n)];
    if (s.form == kNorton) {
      if (stampValues) {
        values[w[0]] += s.y;
        values[w[1]] += s.y;
        values[w[2]] -= s.y;
        values[w[3]] -= s.y;
        as.lastY[static_cast<std::size_t>(n)] = s.y;
      }
      rhs[br.from - 1] -= s.src;
      rhs[br.to - 1] += s.src;
      continue;
    }
    // Thevenin: the current leaves node a, enters node c; V(a) − V(c) − z·i − Σ m·i' = src.
    if (stampValues) {
      values[w[0]] += S(1);
      values[w[1]] -= S(1);
      values[w[2]] += S(1);
      values[w[3]] -= S(1);
      values[w[4]] -= s.y;
      as.lastY[static_cast<std::size_t>(n)] = s.y;
    }
    for (std::size_t q = 0; q < s.mutual.size(); ++q) {
      const int other = s.mutual[q].first;
      if (m >= as.partners.size() || as.partners[m] != other) return Stamped::ShapeDiffers;
      if (stampValues) as.lastMutual[m] = s.mutual[q].second;
      else if (as.lastMutual[m] != s.mutual[q].second) return Stamped::ValuesDiffer;
      ++m;
      if (other < 0 || other >= b || current[other] < 0) {
        if (ignored < 0) ignored = n;
        continue;
      }
      if (stampValues) values[w[5 + q]] -= s.mutual[q].second;
    }
    rhs[current[n]] = s.src;
  }
  as.rhs[0] = S{};
  return m == as.partners.size() ? Stamped::Done : Stamped::ShapeDiffers;
}

// Adds the ties' conductances to the diagonal entries of their nodes (every diagonal entry
// is in the pattern).
template <class S>
void addGroundTies(Assembly<S>& as, const GroundTies& ties) {
  const int* outer = as.m.outerIndexPtr();
  const int* inner = as.m.innerIndexPtr();
  for (int node : ties.nodes) {
    const int k = node - 1;
    if (k < 0 || k >= as.nodes) continue;
    const int* at = std::lower_bound(inner + outer[k], inner + outer[k + 1], k);
    as.values[static_cast<std::size_t>(at - inner)] += S(ties.siemens);
  }
}

}  // namespace

std::vector<FloatingGroup> floatingGroups(const Network& net, const std::vector<LinearBranch<double>>& stamps) {
  const int b = net.branches(), nodes = net.nodes() + 1;
  UnionFind tied(nodes);
  for (int n = 0; n < b; ++n) {
    const LinearBranch<double>& s = stamps[static_cast<std::size_t>(n)];
    if (s.form == kThevenin || s.y != 0) tied.join(net.branch(n).from, net.branch(n).to);
  }
  const int ground = tied.find(0);
  std::vector<FloatingGroup> groups;
  std::vector<int> groupOf(static_cast<std::size_t>(nodes), -1);
  for (int node = 1; node < nodes; ++node) {
    const int root = tied.find(node);
    if (root == ground) continue;
    if (groupOf[static_cast<std::size_t>(root)] < 0) {
      groupOf[static_cast<std::size_t>(root)] = static_cast<int>(groups.size());
      groups.emplace_back();
    }
    groups[static_cast<std::size_t>(groupOf[static_cast<std::size_t>(root)])].nodes.push_back(node);
  }
  if (groups.empty()) return groups;
  for (int n = 0; n < b; ++n) {
    const int g0 = groupOf[static_cast<std::size_t>(tied.find(net.branch(n).from))];
    const int g1 = groupOf[static_cast<std::size_t>(tied.find(net.branch(n).to))];
    if (g0 == g1) continue;
    // A branch that does not tie its ends is a Norton branch without admittance: its
    // current is its source, from end 0 to end 1.
    const double src = stamps[static_cast<std::size_t>(n)].src;
    if (g0 >= 0) {
      groups[static_cast<std::size_t>(g0)].cut.push_back(n);
      groups[static_cast<std::size_t>(g0)].inflow -= src;
    }
    if (g1 >= 0) {
      groups[static_cast<std::size_t>(g1)].cut.push_back(n);
      groups[static_cast<std::size_t>(g1)].inflow += src;
    }
  }
  return groups;
}

std::u16string nodeList(const Network& net, const std::vector<int>& nodes) {
  std::vector<std::u16string> names;
  for (int node : nodes) names.push_back(net.nodeName(node));
  return listOf(names);
}

std::u16string branchList(const Network& net, const std::vector<int>& branches) {
  std::vector<std::u16string> names;
  for (int n : branches) names.push_back(branchName(net, n));
  return listOf(names);
}

template <class S>
bool solveLinear(const Network& net, const std::vector<LinearBranch<S>>& stamps, Solution<S>& out,
                 SolveReport& report, Factoring how, const GroundTies* ties) {
  const int b = net.branches();
  Assembly<S>& as = threadCache<Assembly<S>>();
  // The last solve's values first (a linear circuit from step to step), which one walk
  // over the stamps confirms while it stamps the sources.
  bool sameValues = !ties && as.lastY.size() == stamps.size(), sameKinds = false;
  int ignored = -1;
  Stamped done = stampInto(net, stamps, as, sameValues, sameKinds, ignored);
  if (done == Stamped::ValuesDiffer) {
    sameValues = false;
    done = stampInto(net, stamps, as, sameValues, sameKinds, ignored);
  }
  if (done == Stamped::ShapeDiffers) {
    as.sound = false;
    buildPattern(net, stamps, as);
    sameValues = false;
    stampInto(net, stamps, as, sameValues, sameKinds, ignored);
  }
  // Only a solve that factors below may leave its LU for the next.
  const SparseLu<S>* last = sameValues ? as.lastLu : nullptr;
  as.lastLu = nullptr;
  if (as.size == 0) {
    report.error = u"the circuit has no unknown";
    return false;
  }
  if (ties) {
    // The ties enter the values of this solve only: the next one stamps its own afresh,
    // and checks its structure again.
    addGroundTies(as, *ties);
    last = nullptr;
    as.lastY.clear();
    as.sound = false;
    if (!structurallySound(net, stamps, report.error, ties)) return false;
  } else if (!sameKinds || !as.sound) {
    as.sound = structurallySound(net, stamps, report.error, nullptr);
    if (!as.sound) return false;
  }
  if (ignored >= 0) {
    for (const auto& mu : stamps[static_cast<std::size_t>(ignored)].mutual)
      if (mu.first < 0 || mu.first >= b || as.current[static_cast<std::size_t>(mu.first)] < 0) {
        report.warnings.push_back(u"coupling of " + branchName(net, ignored) + u" to branch " + decimal(mu.first) +
                                  u" ignored: that branch has no current unknown");
        break;
      }
  }
  const std::vector<int>& current = as.current;
  S* rhs = as.rhs.data() + 1;
  // The values into m, to explain a singular matrix.
  auto explained = [&] {
    std::copy(as.values.begin(), as.values.end() - 1, as.m.valuePtr());
    return singularAt(net, as.m, current);
  };
  if (how == Factoring::Dense) {
    // Stamped afresh, entry by entry, without the kept pattern: the reference that the
    // sparse path is tested against.
    Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic> dense = Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic>::Zero(as.size, as.size);
    for (int n = 0; n < b; ++n) {
      const LinearBranch<S>& s = stamps[static_cast<std::size_t>(n)];
      const int a = net.branch(n).from - 1, c = net.branch(n).to - 1;
      auto add = [&](int r, int col, S v) {
        if (r >= 0 && col >= 0) dense(r, col) += v;
      };
      if (s.form == kNorton) {
        add(a, a, s.y);
        add(c, c, s.y);
        add(a, c, -s.y);
        add(c, a, -s.y);
        continue;
      }
      const int k = current[static_cast<std::size_t>(n)];
      add(a, k, S(1));
      add(c, k, S(-1));
      add(k, a, S(1));
      add(k, c, S(-1));
      add(k, k, -s.y);
      for (const auto& [other, coef] : s.mutual)
        if (other >= 0 && other < b) add(k, current[static_cast<std::size_t>(other)], -coef);
    }
    if (ties)
      for (int node : ties->nodes)
        if (node > 0 && node <= net.nodes()) dense(node - 1, node - 1) += S(ties->siemens);
    const Eigen::FullPivLU<Eigen::Matrix<S, Eigen::Dynamic, Eigen::Dynamic>> lu(dense);
    if (!lu.isInvertible()) {
      report.error = explained();
      return false;
    }
    const Vector<S> solved = lu.solve(Eigen::Map<const Vector<S>>(rhs, as.size));
    std::copy(solved.data(), solved.data() + as.size, rhs);
  } else {
    const SparseLu<S>* lu = last ? last : factor(as.m, as.values.data(), as.pattern);
    if (!lu) {
      report.error = explained();
      return false;
    }
    // The same LU as the last solve's, which was as good as its matrix allows: so is this
    // one (what refinement corrects is the factorisation's loss, not the right-hand
    // side's), and a linear circuit stepped at one step length pays the check once.
    const bool accurate = last && as.lastLuAccurate;
    as.lastLu = lu;
    if (accurate) {
      lu->solve(rhs);
    } else {
      as.residual.assign(rhs, rhs + as.size);  // the right-hand side, for the residual
      lu->solve(rhs);
      as.lastLuAccurate = refine(as.m, as.values.data(), *lu, rhs, as.residual, as.residualScale);
    }
  }

  // Node k's voltage at x[k], ground's (0) at x[0]; unknown u at x[u + 1].
  const S* x = as.rhs.data();
  out.v.resize(static_cast<std::size_t>(b));
  out.i.resize(static_cast<std::size_t>(b));
  bool doubtful = false;
  for (int n = 0; n < b; ++n) {
    const LinearBranch<S>& s = stamps[static_cast<std::size_t>(n)];
    const S v = x[net.branch(n).from] - x[net.branch(n).to];
    const S i = s.form == kNorton ? s.y * v + s.src : x[current[static_cast<std::size_t>(n)] + 1];
    doubtful = doubtful || mayBeOutOfRange(v) || mayBeOutOfRange(i);
    out.v[static_cast<std::size_t>(n)] = v;
    out.i[static_cast<std::size_t>(n)] = i;
  }
  if (doubtful)
    for (int n = 0; n < b; ++n)
      if (outOfRange(net, n, out.v[static_cast<std::size_t>(n)], out.i[static_cast<std::size_t>(n)], report.error)) return false;
  return true;
}

template <class S>
bool solveLinear(const Network& net, const std::vector<LinearBranch<S>>& stamps, Solution<S>& out,
                 SolveReport& report) {
  return solveLinear(net, stamps, out, report, Factoring::Sparse);
}

template bool solveLinear<double>(const Network&, const std::vector<LinearBranch<double>>&, Solution<double>&,
                                  SolveReport&);
template bool solveLinear<std::complex<double>>(const Network&,
                                                const std::vector<LinearBranch<std::complex<double>>>&,
                                                Solution<std::complex<double>>&, SolveReport&);
template bool solveLinear<double>(const Network&, const std::vector<LinearBranch<double>>&, Solution<double>&,
                                  SolveReport&, Factoring, const GroundTies*);
template bool solveLinear<std::complex<double>>(const Network&,
                                                const std::vector<LinearBranch<std::complex<double>>>&,
                                                Solution<std::complex<double>>&, SolveReport&, Factoring,
                                                const GroundTies*);

}  // namespace kv::bench::solver
