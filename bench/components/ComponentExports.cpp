// The three exports of a bench component library. One source for every library: the
// build gives each DLL its kind (KV_COMPONENT_KIND, a kv::bench::components::Kind). The
// models themselves are portable (core/Models.cpp). No exception leaves an export.
#include <cstdint>

#include "bench/components/core/Models.h"
#include "plugin/HostRecords.h"

#ifndef KV_COMPONENT_KIND
#error "KV_COMPONENT_KIND names the library's kind"
#endif

#define KV_EXPORT extern "C" __declspec(dllexport)

namespace {
constexpr kv::bench::components::Kind kKind = kv::bench::components::Kind::KV_COMPONENT_KIND;
}

// Every bench component contributes one element.
KV_EXPORT int32_t RInCompo(uint64_t, kv::AComposant*, kv::TabLibDll* const*, double* const*) { return 1; }

KV_EXPORT uint8_t InitParCompo(uint64_t, uint16_t k, uint16_t* elementIndex, kv::AComposant* const* components,
                               kv::RComposant* const* elements, kv::TabLibDll* const*, uint16_t* rankCounter,
                               double* const*, uint16_t, double*, uint8_t) {
  try {
    return kv::bench::components::initParCompo(kKind, k, elementIndex, components, elements, rankCounter) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// The solver's contract (bench/README.md): op, the parameter block, the solver's stamp
// record, the branch number.
KV_EXPORT uint8_t CalCompo(uint16_t op, void* block, void* stamp, uint16_t branch) {
  try {
    return kv::bench::components::calCompo(kKind, op, block, stamp, branch);
  } catch (...) {
    return kv::bench::components::kStampRefused;
  }
}
