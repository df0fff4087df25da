// The circuit of the meter, its nodes and branches, and the removal of nodes that only
// short-circuited elements touch.
//
// Both walks are iterative (an explicit stack: a chain of tens of thousands of elements
// must not exhaust a worker thread's stack) and use lookups built once per run, yet give
// exactly what the step rules give when followed literally:
// - The marking walk emulates the recursion frame by frame, because its scan of the
//   elements named by an end's link stops at the first one already marked, which makes
//   the marked set depend on the order of the visits when names repeat. A scan of "every
//   element with some property, in order, that is not yet marked" resumes at the first
//   unmarked element of its list: everything before it is marked, and marks are never
//   taken back, so one cursor per list serves every frame.
// - The numbering walk reaches the same set of ends in any order, so it numbers ends as
//   it pushes them and scans each list of inward links once.
#include <vector>

#include "circuit/AssemblySteps.h"
#include "circuit/ElementIndex.h"
#include "plugin/core/Failures.h"
#include "plugin/core/TextFields.h"

namespace kv::circuit::detail {

namespace {

struct Lookups {
  KeyedLists owners;  // AffiCompo → elements of that component
  KeyedLists named;   // (RComposant, RangCompo) → elements of that name
  KeyedLists inward;  // (id, rank, end) a link points at → 2·element + end of the linking ends
};

void buildLookups(const RComposant* pr, int32_t n, Lookups& look) {
  for (int32_t i = 0; i < n; ++i) {
    const RComposant& e = pr[i];
    look.owners.add(static_cast<uint32_t>(e.AffiCompo), i);
    look.named.add(idRankKey(e.RComposant, e.RangCompo), i);
    // An end without a link identifier points nowhere, whatever its other fields hold.
    for (int y = 0; y < e.RNbBorn; ++y) {
      const TerminalRecord& rec = e.RBorne[y];
      if (rec.LinkId != 0) look.inward.add(endKey(rec.LinkId, rec.LinkRank, rec.LinkTerminal), 2 * i + y);
    }
  }
  look.owners.seal();
  look.named.seal();
  look.inward.seal();
}

class Marking {
 public:
  Marking(Run& r, const Lookups& look)
      : r_(r), pr_(r.out.PR.data()), gest_(r.out.Gest.data()), n_(r.elementCount()), look_(look),
        ownerCursor_(look.owners.listCount()), inwardCursor_(look.inward.listCount()) {
    for (int32_t g = 0; g < look.owners.listCount(); ++g) ownerCursor_[g] = look.owners.begin(g);
    for (int32_t k = 0; k < look.inward.listCount(); ++k) inwardCursor_[k] = look.inward.begin(k);
  }

  // Marks every element reachable from `start`; false (with the run's text) on a
  // dependency link that points outside the list.
  bool walk(int32_t start) {
    visit(start);
    while (!stack_.empty()) {
      const size_t top = stack_.size() - 1;
      const int32_t a = stack_[top].element;
      const RComposant& el = pr_[a];
      switch (stack_[top].phase) {
        case kSameOwner: {
          const int32_t g = look_.owners.find(static_cast<uint32_t>(el.AffiCompo));
          const int32_t x = nextUnmarked(look_.owners, g, ownerCursor_[g], 1);
          if (x >= 0) { visit(x); break; }
          stack_[top].phase = kDependency;
          break;
        }
        case kDependency: {
          stack_[top].phase = kNamedByLink;
          if (el.LienCompo == 0 || el.LienCompo == kDependentLink) break;
          const int64_t x = int64_t{a} + el.LienCompo;
          if (x < 0 || x >= n_)
            return r_.fail(elementPrefix(a) + u"dependency link " + decimal(el.LienCompo) +
                           u" points outside 0.." + decimal(n_ - 1));
          if (!marked(static_cast<int32_t>(x))) visit(static_cast<int32_t>(x));
          break;
        }
        case kNamedByLink: {
          Frame& f = stack_[top];
          if (f.end >= el.RNbBorn) { f.phase = kLinkingHere; f.end = 0; break; }
          const TerminalRecord& rec = el.RBorne[f.end];
          const int32_t list = rec.LinkId ? look_.named.find(idRankKey(rec.LinkId, rec.LinkRank)) : -1;
          if (list < 0) { ++f.end; f.position = -1; break; }
          if (f.position < 0) f.position = look_.named.begin(list);
          // The scan walks unmarked elements in order and stops at the first marked one.
          if (f.position >= look_.named.end(list) || marked(look_.named.value(f.position))) {
            ++f.end;
            f.position = -1;
            break;
          }
          visit(look_.named.value(f.position++));
          break;
        }
        case kLinkingHere: {
          Frame& f = stack_[top];
          if (f.end >= el.RNbBorn) { stack_.pop_back(); break; }
          const int32_t k = look_.inward.find(endKey(el.RComposant, el.RangCompo, static_cast<uint8_t>(f.end)));
          const int32_t x = k < 0 ? -1 : nextUnmarked(look_.inward, k, inwardCursor_[k], 2);
          if (x >= 0) { visit(x); break; }
          ++f.end;
          break;
        }
      }
    }
    return true;
  }

 private:
  enum Phase : uint8_t { kSameOwner, kDependency, kNamedByLink, kLinkingHere };
  struct Frame {
    int32_t element;
    Phase phase;
    int32_t end;
    int32_t position;
  };

  bool marked(int32_t x) const { return gest_[x].Circuit == 1; }
  void visit(int32_t x) {
    gest_[x].Circuit = 1;
    stack_.push_back(Frame{x, kSameOwner, 0, -1});
  }
  // First unmarked element of a list from its cursor on (values divided by `per`, the
  // number of values per element), or −1.
  int32_t nextUnmarked(const KeyedLists& lists, int32_t list, int32_t& cursor, int32_t per) const {
    const int32_t stop = lists.end(list);
    while (cursor < stop && marked(lists.value(cursor) / per)) ++cursor;
    return cursor < stop ? lists.value(cursor) / per : -1;
  }

  Run& r_;
  const RComposant* pr_;
  TGest* gest_;
  int32_t n_;
  const Lookups& look_;
  std::vector<int32_t> ownerCursor_;
  std::vector<int32_t> inwardCursor_;
  std::vector<Frame> stack_;
};

// Numbers the ends of the circuit. Keeps its own record of which ends are numbered rather
// than reading 9999 as "not yet numbered", so that a circuit with 9999 nodes or more gets
// node 9999 like any other.
class Numbering {
 public:
  Numbering(Run& r, const Lookups& look)
      : r_(r), pr_(r.out.PR.data()), gest_(r.out.Gest.data()), look_(look),
        numbered_(2 * static_cast<size_t>(r.elementCount()), 0), scanned_(look.inward.listCount(), 0) {}

  bool isNumbered(int32_t i, int t) const { return numbered_[2 * size_t(i) + t] != 0; }

  bool walk(int32_t a, int b, uint16_t node) {
    set(a, b, node);
    while (!stack_.empty()) {
      const int32_t end = stack_.back();
      stack_.pop_back();
      const int32_t x0 = end / 2;
      const int b0 = end % 2;
      const RComposant& el = pr_[x0];
      // Outward: the first element of the name the end's link gives, at the end it gives.
      const TerminalRecord& rec = el.RBorne[b0];
      if (rec.LinkId != 0) {
        const int32_t list = look_.named.find(idRankKey(rec.LinkId, rec.LinkRank));
        if (list >= 0) {
          const int32_t x = look_.named.value(look_.named.begin(list));
          const int y = rec.LinkTerminal;
          if (y > 1)
            return r_.fail(elementPrefix(x0) + u"end " + decimal(b0) + u" links to end " + decimal(y) +
                           u" outside 0..1");
          if (y < pr_[x].RNbBorn && !isNumbered(x, y)) set(x, y, node);
        }
      }
      // Inward: every end whose link points at this end. Once scanned, all of them are
      // numbered, so a list is never scanned twice.
      const int32_t k = look_.inward.find(endKey(el.RComposant, el.RangCompo, static_cast<uint8_t>(b0)));
      if (k >= 0 && !scanned_[k]) {
        scanned_[k] = 1;
        for (int32_t p = look_.inward.begin(k); p < look_.inward.end(k); ++p) {
          const int32_t v = look_.inward.value(p);
          if (!numbered_[v]) set(v / 2, v % 2, node);
        }
      }
    }
    return true;
  }

 private:
  void set(int32_t x, int y, uint16_t node) {
    gest_[x].Sommet[y] = node;
    numbered_[2 * size_t(x) + y] = 1;
    stack_.push_back(2 * x + y);
  }

  Run& r_;
  const RComposant* pr_;
  TGest* gest_;
  const Lookups& look_;
  std::vector<uint8_t> numbered_;
  std::vector<uint8_t> scanned_;
  std::vector<int32_t> stack_;
};

// Nodes that only short-circuited elements of the circuit touch, removed and closed up.
// Removing a node relabels the others monotonically and sends it to 0, which keeps every
// later count of branch ends at a node unchanged; so the nodes to remove follow from the
// numbering as it stands, and one relabelling does the work of the one per node.
void removeShortedNodes(Run& r) {
  Circuit& out = r.out;
  const int32_t n = r.elementCount();
  RComposant* pr = out.PR.data();
  TGest* gest = out.Gest.data();
  const int32_t top = out.l;
  std::vector<int32_t> branchEnds(static_cast<size_t>(top) + 1, 0);
  for (int32_t j = 0; j < n; ++j)
    if (gest[j].Circuit == 1 && !gest[j].ZeroPot)
      for (int t = 0; t < 2; ++t)
        if (gest[j].Sommet[t] <= top) ++branchEnds[gest[j].Sommet[t]];
  std::vector<uint8_t> removed(static_cast<size_t>(top) + 1, 0);
  int32_t removedCount = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t v = gest[i].Sommet[0];
    if (gest[i].Circuit != 1 || !gest[i].ZeroPot || v == 0 || removed[v] || branchEnds[v] != 0) continue;
    removed[v] = 1;
    ++removedCount;
  }
  if (removedCount == 0) return;
  std::vector<int32_t> label(static_cast<size_t>(top) + 1, 0);
  for (int32_t v = 1, below = 0; v <= top; ++v) {
    label[v] = removed[v] ? 0 : v - below;
    below += removed[v];
  }
  for (int32_t j = 0; j < n; ++j) {
    // Ends of elements outside the circuit hold 9999, which is lowered like any node above
    // the removed ones.
    for (int t = 0; t < pr[j].RNbBorn; ++t) {
      uint16_t& s = gest[j].Sommet[t];
      s = static_cast<uint16_t>(s <= top ? label[s] : s - removedCount);
    }
  }
  out.l = top - removedCount;
}

}  // namespace

bool buildNodes(Run& r) {
  Circuit& out = r.out;
  const int32_t n = r.elementCount();
  RComposant* pr = out.PR.data();

  if (!out.Gest.resize(n)) return r.fail(u"! Error SetLength Gest");
  TGest* gest = out.Gest.data();
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t ends = pr[i].RNbBorn;
    if (ends < 1 || ends > 2) return r.fail(elementPrefix(i) + u"end count " + decimal(ends) + u" outside 1..2");
    gest[i].ZeroPot = 1;
    gest[i].Circuit = 0;
    for (int t = 0; t < ends; ++t) gest[i].Sommet[t] = kUnnumbered;
  }
  if (r.in.IPosDroit > r.in.INbrComposant)
    return r.fail(u"Meter " + indexOutside(u"component", r.in.IPosDroit, r.componentCount()));
  const int32_t meter = out.AiRi[r.in.IPosDroit];
  if (meter < 0 || meter >= n) return r.fail(u"Meter " + indexOutside(u"element", meter, n));
  out.JCompo = static_cast<uint16_t>(meter);

  Lookups look;
  buildLookups(pr, n, look);
  if (!Marking(r, look).walk(meter)) return false;

  // Grounds first, then every end still without a node starts a node of its own.
  Numbering numbering(r, look);
  int32_t grounds = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (gest[i].Circuit != 1) continue;
    if (pr[i].LienCompo == kDependentLink) return r.fail(r.env.text(2));
    if (!isGround(pr[i])) continue;
    if (!numbering.walk(i, 0, 0)) return false;
    ++grounds;
  }
  if (grounds == 0) return r.fail(r.env.text(4));
  int32_t l = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (gest[i].Circuit != 1) continue;
    for (int t = 0; t < pr[i].RNbBorn; ++t) {
      if (numbering.isNumbered(i, t)) continue;
      if (l == kMaxNode) return r.fail(elementPrefix(i) + u"node numbers pass the limit of " + decimal(kMaxNode));
      ++l;
      if (!numbering.walk(i, t, static_cast<uint16_t>(l))) return false;
    }
  }
  out.l = l;

  int32_t br = -1;
  for (int32_t i = 0; i < n; ++i) {
    gest[i].ZeroPot = 1;
    pr[i].Indice = -1;
    if (gest[i].Circuit != 1) continue;
    if (!isGround(pr[i]))
      for (int e = 0; e < pr[i].RNbBorn; ++e)
        if (pr[i].RBorne[e].LinkId == 0) return r.fail(r.env.text(5));
    if (gest[i].Sommet[0] != gest[i].Sommet[1]) {
      if (br == kMaxBranch) return r.fail(elementPrefix(i) + u"branch numbers pass the limit of " + decimal(kMaxBranch));
      gest[i].ZeroPot = 0;
      pr[i].Indice = static_cast<int16_t>(++br);
    }
  }
  out.b = br + 1;

  removeShortedNodes(r);
  return true;
}

}  // namespace kv::circuit::detail
