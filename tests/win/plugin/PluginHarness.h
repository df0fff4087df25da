// What the plug-in suites share: Kavorel.dll loaded beside the suite the way a host loads
// it, its exports by name, the suites' fake host (tests/support), and host arrays with
// guard elements after them.
#pragma once

#include "plugin/WinSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"
#include "plugin/SiblingApi.h"
#include "tests/support/Beside.h"
#include "tests/support/FakeHost.h"

namespace kvtest {

using kvsupport::kavorel;  // loaded once, kept for the life of the suite

// Export `name` of Kavorel.dll as F; fails the test when it is missing.
template <class F>
F exportOf(const char* name) {
  FARPROC p = GetProcAddress(kavorel(), name);
  EXPECT_NE(p, nullptr) << name;
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

// The exports as the host declares them.
using PElectroFn = void (*)(HWND, HWND, uint16_t, kv::TabLibDll* const*);
using GetTypOpFn = uint16_t (*)();
using IdentityFn = void (*)(uint8_t*, uint8_t, uint8_t*, uint8_t, uint8_t*, uint8_t, uint8_t*,
                            uint8_t, uint8_t*, uint8_t);
using RecordFn = void (*)(kv::AComposant*);
using GetCompoFn = void (*)(char16_t*, int32_t, uint16_t, uint16_t);
using DonneCompoFn = void (*)(HBITMAP*, kv::AComposant*, uint8_t);
using ImagCompoFn = void (*)(int32_t, HBITMAP*, uint16_t);
using SupImageFn = void (*)(HBITMAP*);
using MakeCompoFn = uint8_t (*)(uint64_t, uint16_t, kv::AComposant* const*, uint64_t, uint64_t,
                                uint64_t, uint16_t);
using ChangeCompoFn = uint8_t (*)(HWND, uint16_t, uint16_t, kv::AComposant* const*,
                                  kv::TabLibDll* const*, double* const*, uint16_t);
using CtlValCompoFn = void (*)(void*, int32_t, int32_t, uint16_t);
using PrintCompoFn = uint8_t (*)(uint64_t, char16_t*, int32_t, int32_t, uint16_t, uint64_t,
                                 uint64_t*, double*, uint8_t*);

using kvsupport::FakeHost;
using kvsupport::HostMessage;

// Calls a locking export of the DLL on another thread and waits for it: returns only when
// the module lock is free (a held lock shows as a suite that never ends).
void probeModuleLock();

// A host dynamic array of n elements, every byte 0x5A, followed by kGuard guard elements
// of 0xA5 bytes inside the same block; the stored count is n.
template <class T>
class HostArray {
 public:
  static constexpr int kGuard = 2;
  explicit HostArray(int64_t n) : n_(n) {
    EXPECT_TRUE(owned_.resize(n + kGuard));
    std::memset(static_cast<void*>(owned_.data()), 0x5A, sizeof(T) * static_cast<std::size_t>(n));
    std::memset(static_cast<void*>(owned_.data() + n), 0xA5, sizeof(T) * kGuard);
    int64_t count = n;
    std::memcpy(reinterpret_cast<char*>(owned_.data()) - 8, &count, sizeof count);
    snapshot_ = bytes();
  }
  T* const* var() const { return owned_.var(); }
  T& operator[](int64_t i) { return owned_[i]; }
  int64_t size() const { return n_; }

  // Every byte from the header through the guards, as it is now.
  std::vector<uint8_t> bytes() const {
    const auto* first = reinterpret_cast<const uint8_t*>(owned_.data()) - kv::dyn::kHeader;
    return std::vector<uint8_t>(first, first + kv::dyn::kHeader + sizeof(T) * (n_ + kGuard));
  }
  // The bytes as they were when made, with `change` applied to element i of that copy:
  // what the whole block must equal after a call that should change element i only.
  std::vector<uint8_t> expectedWith(int64_t i, const std::function<void(T&)>& change) const {
    std::vector<uint8_t> b = snapshot_;
    T element;
    std::memcpy(static_cast<void*>(&element), b.data() + kv::dyn::kHeader + sizeof(T) * i, sizeof(T));
    change(element);
    std::memcpy(b.data() + kv::dyn::kHeader + sizeof(T) * i, &element, sizeof(T));
    return b;
  }
  bool unchanged() const { return bytes() == snapshot_; }
  void resnapshot() { snapshot_ = bytes(); }

 private:
  int64_t n_;
  kv::DynOwned<T> owned_;
  std::vector<uint8_t> snapshot_;
};

// A parameter vector of n doubles, all 0 except element 22 (the window kind).
kv::DynOwned<double> parameterVector(int64_t n, double windowKind);

std::u16string u16(const wchar_t* s);

}  // namespace kvtest
