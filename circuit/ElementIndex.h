// Lookups over the element list for the walks of the assembly, built once per run so that
// the walks cost near-linear time instead of a scan of the whole list at every step.
// Portable, internal to circuit/.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace kv::circuit::detail {

// Lists of values grouped by a 64-bit key, each list in increasing value order (values are
// element indices, or 2·element + end). Build once with add() then seal().
class KeyedLists {
 public:
  void add(uint64_t key, int32_t value) { entries_.emplace_back(key, value); }
  void seal();

  // List number of `key`, or −1 when no value has that key.
  int32_t find(uint64_t key) const;
  int32_t listCount() const { return static_cast<int32_t>(keys_.size()); }
  int32_t begin(int32_t list) const { return starts_[list]; }
  int32_t end(int32_t list) const { return starts_[list + 1]; }
  int32_t value(int32_t position) const { return values_[position]; }

 private:
  std::vector<std::pair<uint64_t, int32_t>> entries_;
  std::vector<uint64_t> keys_;
  std::vector<int32_t> starts_;
  std::vector<int32_t> values_;
};

inline uint64_t idRankKey(uint32_t id, uint16_t rank) { return (uint64_t{id} << 16) | rank; }
inline uint64_t endKey(uint32_t id, uint16_t rank, uint8_t end) { return (idRankKey(id, rank) << 8) | end; }

}  // namespace kv::circuit::detail
