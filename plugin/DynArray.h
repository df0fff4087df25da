// Dynamic arrays in the host runtime's layout, and the one checked accessor through which
// this library reaches every one of them.
//
// A dynamic-array variable holds nil (empty) or the address of element 0; the 64-bit
// signed element count sits in the 8 bytes before element 0 and a 32-bit reference count
// 16 bytes before it. Exports receive the address of the variable, so a resize made by one
// side is seen by the other. Portable: no Windows header.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace kv {

namespace dyn {
inline constexpr std::size_t kHeader = 16;

struct Header {
  int32_t refCount;  // −16
  int32_t pad;       // −12
  int64_t count;     // −8
};
static_assert(sizeof(Header) == kHeader);

// Element count of the array whose element 0 is at `first`; 0 for nil or a corrupt count.
inline int64_t length(const void* first) {
  if (first == nullptr) return 0;
  int64_t n;
  std::memcpy(&n, static_cast<const char*>(first) - 8, sizeof n);
  return n < 0 ? 0 : n;
}
}  // namespace dyn

// Read and write access to a dynamic array through the address of its variable. Every
// access is checked against the stored count; a failed check returns nullptr / false and
// touches nothing.
template <class T>
class DynVar {
 public:
  DynVar() = default;
  explicit DynVar(T* const* var) : var_(var) {}
  // From an address as stored in a host record (TBlockPar) or passed as an integer.
  static DynVar fromAddress(uint64_t address) {
    return DynVar(reinterpret_cast<T* const*>(static_cast<uintptr_t>(address)));
  }

  bool valid() const { return var_ != nullptr; }
  T* data() const { return var_ ? *var_ : nullptr; }
  int64_t size() const { return var_ ? dyn::length(*var_) : 0; }
  bool contains(int64_t i) const { return i >= 0 && i < size(); }

  // Element i, or nullptr when i is outside 0 … size()−1 or the variable is nil.
  T* at(int64_t i) const { return contains(i) ? data() + i : nullptr; }

  bool read(int64_t i, T& out) const {
    T* p = at(i);
    if (!p) return false;
    out = *p;
    return true;
  }
  bool write(int64_t i, const T& v) const {
    T* p = at(i);
    if (!p) return false;
    *p = v;
    return true;
  }

 private:
  T* const* var_ = nullptr;
};

// A dynamic array owned by this module, laid out as the host's runtime lays them out, for
// arrays that the engines hand to other libraries. Not copyable; frees its block when
// destroyed. Allocation failures are reported, never thrown.
template <class T>
class DynOwned {
 public:
  DynOwned() = default;
  DynOwned(const DynOwned&) = delete;
  DynOwned& operator=(const DynOwned&) = delete;
  DynOwned(DynOwned&& o) noexcept : first_(o.first_) { o.first_ = nullptr; }
  DynOwned& operator=(DynOwned&& o) noexcept {
    if (this != &o) { release(); first_ = o.first_; o.first_ = nullptr; }
    return *this;
  }
  ~DynOwned() { release(); }

  // SetLength: keeps the first min(old, n) elements, zero-fills the added ones. Returns
  // false (and keeps the array as it was) when the size cannot be represented or allocated.
  bool resize(int64_t n) {
    if (n < 0) return false;
    if (n == 0) { release(); return true; }
    if (static_cast<uint64_t>(n) > (std::numeric_limits<std::size_t>::max() - dyn::kHeader) / sizeof(T))
      return false;
    const int64_t old = size();
    void* block = old ? static_cast<char*>(static_cast<void*>(first_)) - dyn::kHeader : nullptr;
    const std::size_t bytes = dyn::kHeader + static_cast<std::size_t>(n) * sizeof(T);
    // A new array is zeroed by the allocator: a large one (a row of the host's dense
    // matrices) then takes pages from the system only where it is written.
    void* grown = block ? std::realloc(block, bytes) : std::calloc(1, bytes);
    if (!grown) return false;
    auto* h = static_cast<dyn::Header*>(grown);
    h->refCount = 1;
    h->pad = 0;
    h->count = n;
    first_ = reinterpret_cast<T*>(static_cast<char*>(grown) + dyn::kHeader);
    if (block && n > old) std::memset(static_cast<void*>(first_ + old), 0, static_cast<std::size_t>(n - old) * sizeof(T));
    return true;
  }
  void release() {
    if (first_) std::free(static_cast<char*>(static_cast<void*>(first_)) - dyn::kHeader);
    first_ = nullptr;
  }
  void fill(const T& v) { for (int64_t i = 0, n = size(); i < n; ++i) first_[i] = v; }

  int64_t size() const { return dyn::length(first_); }
  T* data() const { return first_; }
  T& operator[](int64_t i) const { return first_[i]; }  // caller has checked i
  // The variable itself, whose address other libraries receive.
  T* const* var() const { return &first_; }
  T** var() { return &first_; }
  uint64_t address() const { return reinterpret_cast<uintptr_t>(&first_); }
  uint64_t firstAddress() const { return reinterpret_cast<uintptr_t>(first_); }
  DynVar<T> view() const { return DynVar<T>(&first_); }

 private:
  T* first_ = nullptr;
};

// A matrix as the host's runtime keeps one: a dynamic array of rows, each row a dynamic
// array of doubles.
class DynMatrix {
 public:
  // rows × cols, all zero. False when any allocation fails; the matrix is then empty.
  bool allocate(int64_t rows, int64_t cols) {
    clear();
    if (rows < 0 || cols < 0) return false;
    if (!rowVars_.resize(rows) || !rows_.resize(rows)) { clear(); return false; }
    for (int64_t r = 0; r < rows; ++r) {
      new (&rows_[r]) DynOwned<double>();
      if (!rows_[r].resize(cols)) { clear(); return false; }
      rowVars_[r] = rows_[r].data();
    }
    return true;
  }
  void clear() {
    for (int64_t r = 0, n = rows_.size(); r < n; ++r) rows_[r].~DynOwned<double>();
    rows_.release();
    rowVars_.release();
  }
  ~DynMatrix() { clear(); }

  int64_t rows() const { return rowVars_.size(); }
  // Address of the matrix variable, as TBlockPar and CycMat receive it.
  uint64_t address() const { return rowVars_.address(); }
  double** const* var() const { return rowVars_.var(); }
  double* row(int64_t r) const { return (r >= 0 && r < rows()) ? rowVars_[r] : nullptr; }

 private:
  DynOwned<double*> rowVars_;       // what other libraries see
  DynOwned<DynOwned<double>> rows_;  // owners of the row blocks
};

// Checked read access to a matrix through the address of its variable.
class MatrixVar {
 public:
  explicit MatrixVar(double** const* var) : rows_(var) {}
  static MatrixVar fromAddress(uint64_t a) { return MatrixVar(reinterpret_cast<double** const*>(static_cast<uintptr_t>(a))); }
  int64_t rows() const { return rows_.size(); }
  DynVar<double> row(int64_t r) const {
    double** p = rows_.at(r);
    return p ? DynVar<double>(p) : DynVar<double>();
  }
 private:
  DynVar<double*> rows_;
};

}  // namespace kv
