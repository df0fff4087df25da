// The circuit as the solver sees it through a parameter block: the branches with their
// nodes and CalCompo entry points, and the stamps that the components give for them.
// Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/telquard/core/BlockArrays.h"
#include "bench/telquard/core/BranchStamp.h"
#include "bench/telquard/core/ComponentGuard.h"
#include "plugin/SiblingApi.h"

namespace kv::bench::solver {

struct Branch {
  int element = -1;            // index in PR
  int from = 0, to = 0;        // nodes of end 0 and end 1
  api::CalCompoFn calCompo = nullptr;  // nullptr: no entry point in TAdr
  bool operator==(const Branch&) const = default;
};

class Network {
 public:
  // Reads and checks the block: b = j + 1 branches, nodes 0 … l, the per-branch arrays,
  // TAdr, PR and Gest long enough, every branch 0 … b − 1 given by exactly one element
  // whose nodes lie in 0 … l. False with `error` naming what is wrong.
  bool gather(TBlockPar* block, std::u16string& error);
  // After a gather that succeeded: it found the same branches (elements, nodes, entry
  // points) and highest node as the gather before it, which succeeded too.
  bool sameAsBefore() const { return sameAsBefore_; }

  TBlockPar* block() const { return block_; }
  const BlockArrays& arrays() const { return *arr_; }
  // The number the stamps carry for the circuit (BranchStamp::circuit); 0 until set.
  void setCircuit(uint64_t circuit) { circuit_ = circuit; }
  int branches() const { return static_cast<int>(branches_.size()); }
  int nodes() const { return l_; }  // highest node number
  const Branch& branch(int n) const { return branches_[static_cast<std::size_t>(n)]; }

  // Asks the component of branch n for its stamp (the inputs of `s` already set). A
  // branch whose CalCompo answers "no computation", or that has none, is the series
  // resistance in RDonne[0] of its element (a short circuit when not above 0) and takes
  // the default update codes. False with `error` when the component refuses the call.
  // `through` is the block the component reads its history from (the engine's when null).
  // Inline: called for every branch at every iteration.
  // A component's fault ends the call (faulted()).
  // The mutual terms the stamp reports live in room this network lends (valid until the
  // next stamp() call), grown and asked again when a component has more than it holds.
  bool stamp(int n, uint16_t op, BranchStamp& s, std::u16string& error, TBlockPar* through = nullptr) const {
    const Branch& br = branches_[static_cast<std::size_t>(n)];
    s.element = br.element;
    s.mutual = mutualRoom_.data();
    s.mutualRoom = static_cast<int32_t>(mutualRoom_.size());
    s.circuit = circuit_;
    uint8_t r = 0;
    if (!lastFault_.empty()) return refusedAfterFault(error);
    if (br.calCompo) {
      TBlockPar* b = through ? through : block_;
      if (!componentGuard().guarded([&] { r = br.calCompo(op, b, &s, static_cast<uint16_t>(n)); }, fault_))
        return faulted(n, error);
    }
    if (r == 1 && s.mutualCount > s.mutualRoom) return stampWithMoreRoom(n, op, s, error, through);
    return r == 1 || notStamped(n, op, r, s, error);
  }

  // The text of the last fault a component's CalCompo raised since the gather (empty when
  // none): also of a call whose refusal its caller may pass over.
  const std::u16string& lastFault() const { return lastFault_; }

  // Names for messages, as the netlist wrote them where the components carry them
  // (BenchComponents.h): "R3", "node out"; otherwise the host's name of the component
  // and the node number.
  std::u16string elementName(int element) const;
  std::u16string nodeName(int node) const;

 private:
  // The rest of stamp() after CalCompo answered r: "no computation" (0) or a refusal.
  bool notStamped(int n, uint16_t op, uint8_t r, BranchStamp& s, std::u16string& error) const;
  // A fault left the component of branch n (fault_): its text in `error`, naming the
  // library and the element; the run is marked as faulted (ComponentGuard.h).
  bool faulted(int n, std::u16string& error) const;
  // Once a component has faulted, no component of the circuit is called again: a library
  // that has faulted may be in any state, and the run ends on that fault anyway.
  bool refusedAfterFault(std::u16string& error) const {
    error = lastFault_;
    return false;
  }
  // stamp() again once the room holds the mutualCount terms the component reported.
  bool stampWithMoreRoom(int n, uint16_t op, BranchStamp& s, std::u16string& error, TBlockPar* through) const;

  TBlockPar* block_ = nullptr;
  std::vector<Branch> branches_;
  int l_ = 0;
  // The branches of the gather before, when it succeeded (its highest node in previousL_).
  std::vector<Branch> previous_;
  int previousL_ = -1;
  bool sameAsBefore_ = false;
  std::optional<BlockArrays> arr_;
  mutable std::vector<Mutual> mutualRoom_ = std::vector<Mutual>(8);
  mutable CallFault fault_;  // of the last guarded CalCompo call that faulted
  mutable std::u16string lastFault_;
  uint64_t circuit_ = 0;
};

// The name of branch n for messages: its element's name ("V2").
std::u16string branchName(const Network& net, int n);

}  // namespace kv::bench::solver
