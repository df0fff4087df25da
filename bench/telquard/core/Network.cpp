#include "bench/telquard/core/Network.h"

#include <cmath>

#include "bench/common/BenchComponents.h"
#include "plugin/core/TextFields.h"

namespace kv::bench::solver {

namespace {

std::u16string num(int64_t v) { return decimal(v); }

}  // namespace

std::u16string branchName(const Network& net, int n) { return net.elementName(net.branch(n).element); }

std::u16string Network::elementName(int element) const {
  const RComposant* e = arrays().PR.at(element);
  const AComposant* owner = e ? arrays().Pa.at(e->AffiCompo) : nullptr;
  if (!owner) return u"element " + num(element);
  return displayName(*owner);
}

std::u16string Network::nodeName(int node) const {
  if (node == 0) return u"node 0";
  // The name that the component of any end on the node gives its terminal there.
  for (const Branch& br : branches_) {
    for (int end = 0; end < 2; ++end) {
      if ((end == 0 ? br.from : br.to) != node) continue;
      const RComposant* e = arrays().PR.at(br.element);
      const AComposant* owner = e ? arrays().Pa.at(e->AffiCompo) : nullptr;
      const std::u16string n = owner ? bench::nodeName(*owner, e->RABorn[end]) : std::u16string();
      if (!n.empty()) return u"node " + n;
    }
  }
  return u"node " + num(node);
}

bool Network::gather(TBlockPar* block, std::u16string& error) {
  block_ = block;
  sameAsBefore_ = false;
  lastFault_.clear();
  circuit_ = 0;
  // What the last gather found, to compare with, if it succeeded (a failed one leaves
  // previousL_ at −1).
  branches_.swap(previous_);
  branches_.clear();
  const int lastL = previousL_;
  previousL_ = -1;
  if (!block) {
    error = u"no parameter block";
    return false;
  }
  arr_.emplace(*block);
  const BlockArrays& a = *arr_;
  const int64_t b = static_cast<int64_t>(block->j) + 1;
  l_ = block->l;
  if (b < 1 || l_ < 0 || l_ > 65535) {
    error = u"block with " + num(b) + u" branches and highest node " + num(l_);
    return false;
  }
  struct Need {
    const char16_t* name;
    int64_t size;
  };
  const Need needs[] = {{u"Vm", a.Vm.size()}, {u"Vj", a.Vj.size()}, {u"Am", a.Am.size()},
                        {u"Aj", a.Aj.size()}, {u"Par", a.Par.size()}, {u"TAdr", a.TAdr.size()}};
  for (const Need& nd : needs) {
    if (nd.size < b) {
      error = std::u16string(u"array ") + nd.name + u" has " + num(nd.size) + u" elements for " + num(b) + u" branches";
      return false;
    }
  }
  if (a.Gest.size() < a.PR.size() || a.PR.size() == 0) {
    error = u"element list of " + num(a.PR.size()) + u" elements with " + num(a.Gest.size()) + u" node records";
    return false;
  }
  branches_.assign(static_cast<std::size_t>(b), Branch{});
  // Every index below is within the counts checked above: PR's, Gest's (at least PR's),
  // and TAdr's (at least b), so the elements are reached without a check each.
  const TGest* gest = a.Gest.at(0);
  const RComposant* elements = a.PR.at(0);
  const uint64_t* tadr = a.TAdr.at(0);
  const int64_t count = a.PR.size();
  for (int64_t e = 0; e < count; ++e) {
    const TGest& g = gest[e];
    const RComposant& r = elements[e];
    if (g.ZeroPot || r.Indice < 0) continue;
    if (r.Indice >= b) {
      error = u"element " + num(e) + u" has branch number " + num(r.Indice) + u" of " + num(b);
      return false;
    }
    Branch& br = branches_[static_cast<std::size_t>(r.Indice)];
    if (br.element >= 0) {
      error = u"elements " + num(br.element) + u" and " + num(e) + u" share branch " + num(r.Indice);
      return false;
    }
    if (g.Sommet[0] > l_ || g.Sommet[1] > l_) {
      error = u"element " + num(e) + u" lies on node " + num(g.Sommet[0] > l_ ? g.Sommet[0] : g.Sommet[1]) +
              u" beyond the highest node " + num(l_);
      return false;
    }
    br.element = static_cast<int>(e);
    br.from = g.Sommet[0];
    br.to = g.Sommet[1];
    br.calCompo = reinterpret_cast<api::CalCompoFn>(static_cast<uintptr_t>(tadr[r.Indice]));
  }
  for (int64_t n = 0; n < b; ++n) {
    if (branches_[static_cast<std::size_t>(n)].element < 0) {
      error = u"no element is branch " + num(n);
      return false;
    }
  }
  sameAsBefore_ = lastL == l_ && previous_ == branches_;
  previousL_ = l_;
  // previous_ is swapped back in as the gather's array at the next gather: the two
  // vectors keep their room, and a gather allocates nothing once they have grown.
  return true;
}

bool Network::faulted(int n, std::u16string& error) const {
  fault_.element = branchName(*this, n);
  error = faultDescription("CalCompo", fault_);
  lastFault_ = error;
  fault_ = CallFault{};
  if (block_) noteFaultedRun(block_->PR);
  return false;
}

bool Network::stampWithMoreRoom(int n, uint16_t op, BranchStamp& s, std::u16string& error, TBlockPar* through) const {
  const int32_t wanted = s.mutualCount;
  // Each mutual term comes from an element of the list (a coupling): more is a fault of
  // the component, not a reason to allocate.
  if (wanted > arrays().PR.size()) {
    error = u"CalCompo of " + branchName(*this, n) + u" reported " + num(wanted) + u" mutual terms in a list of " +
            num(arrays().PR.size()) + u" elements";
    return false;
  }
  mutualRoom_.resize(static_cast<std::size_t>(wanted));
  s.mutualCount = 0;
  if (!stamp(n, op, s, error, through)) return false;
  if (s.mutualCount <= s.mutualRoom) return true;
  error = u"CalCompo of " + branchName(*this, n) + u" reported " + num(wanted) + u" mutual terms, then " +
          num(s.mutualCount);
  return false;
}

bool Network::notStamped(int n, uint16_t op, uint8_t r, BranchStamp& s, std::u16string& error) const {
  const Branch& br = branch(n);
  if (r != 0) {
    error = u"CalCompo of " + branchName(*this, n) + u" refused operation " + num(op);
    return false;
  }
  // No computation: the branch is its element's series resistance (the meter's 0.01 Ω).
  s.mutualCount = 0;
  s.nonlinear = 0;
  s.yIm = s.srcRe = s.srcIm = 0;
  switch (op) {
    case kOpAccept: s.code = kParFromVm; return true;
    case kOpCommit: s.code = kNoUpdate; return true;
    case kOpLimit: return true;  // linear: the solved values stand
    case kOpBreakpoint: s.breakpoint = HUGE_VAL; return true;
    default: {
      const double rSeries = arrays().PR.at(br.element)->RDonne[0];
      if (rSeries > 0) {
        s.form = kNorton;
        s.yRe = 1 / rSeries;
      } else {
        s.form = kThevenin;
        s.yRe = 0;
      }
      return true;
    }
  }
}

}  // namespace kv::bench::solver
