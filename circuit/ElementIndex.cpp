/*
 * Sorts the added pairs once into flat arrays, so that find() is a binary search and a list is a
 * range of positions; lookups need seal() first.
 */
#include "circuit/ElementIndex.h"

#include <algorithm>

namespace kv::circuit::detail {

void KeyedLists::seal() {
  // Pairs compare by key, then value, which puts each list in increasing order.
  std::sort(entries_.begin(), entries_.end());
  keys_.clear();
  starts_.clear();
  values_.clear();
  values_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i == 0 || entries_[i].first != entries_[i - 1].first) {
      keys_.push_back(entries_[i].first);
      starts_.push_back(static_cast<int32_t>(values_.size()));
    }
    values_.push_back(entries_[i].second);
  }
  // The extra start lets end() serve the last list: keys 5, 5, 9 give starts 0, 2, 3.
  starts_.push_back(static_cast<int32_t>(values_.size()));
  entries_.clear();
  entries_.shrink_to_fit();
}

int32_t KeyedLists::find(uint64_t key) const {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (it == keys_.end() || *it != key) return -1;
  return static_cast<int32_t>(it - keys_.begin());
}

}  // namespace kv::circuit::detail
