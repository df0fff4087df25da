// Checked access to the arrays of a parameter block. The block carries the per-branch
// arrays, TAdr and Gest as the address of their element 0 (a dynamic array of the host's
// runtime, count at −8) and the element list PR and the component array as the address of
// their variable. Every access is checked against the stored count. Portable.
#pragma once

#include <cstdint>

#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"

namespace kv::bench {

// A dynamic array known by the address of its element 0.
template <class T>
class BlockArray {
 public:
  BlockArray() = default;
  explicit BlockArray(uint64_t first) : first_(reinterpret_cast<T*>(static_cast<uintptr_t>(first))) {}
  int64_t size() const { return dyn::length(first_); }
  bool has(int64_t i) const { return i >= 0 && i < size(); }
  T* at(int64_t i) const { return has(i) ? first_ + i : nullptr; }
  T get(int64_t i, T fallback = T{}) const { return has(i) ? first_[i] : fallback; }
  bool set(int64_t i, const T& v) const {
    if (!has(i)) return false;
    first_[i] = v;
    return true;
  }

 private:
  T* first_ = nullptr;
};

struct BlockArrays {
  explicit BlockArrays(const TBlockPar& b)
      : Par(b.Par), Par2(b.Par2), Vm(b.Vm), Vj(b.Vj), Am(b.Am), Aj(b.Aj), TAdr(b.TAdr), Gest(b.Gest),
        PR(DynVar<RComposant>::fromAddress(b.PR)), Pa(DynVar<AComposant>::fromAddress(b.Pa)) {}
  BlockArray<double> Par, Par2, Vm, Vj, Am, Aj;
  BlockArray<uint64_t> TAdr;
  BlockArray<TGest> Gest;
  DynVar<RComposant> PR;
  DynVar<AComposant> Pa;
};

}  // namespace kv::bench
