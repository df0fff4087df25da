// The exports of a bench component library: RInCompo, InitParCompo and CalCompo, and
// PElectro, through which the host announces the main window that a refusal is reported
// to. One source for every library: the build gives each DLL its kind and file name
// (KV_COMPONENT_KIND, a kv::bench::components::Kind; KV_COMPONENT_FILE). The models
// themselves are portable (core/Models.cpp). No exception leaves an export.
#include <cstdint>
#include <string>

#include "plugin/WinSupport.h"

#include "bench/common/HostNotice.h"
#include "bench/components/core/Models.h"
#include "plugin/HostRecords.h"

#if !defined(KV_COMPONENT_KIND) || !defined(KV_COMPONENT_FILE)
#error "KV_COMPONENT_KIND names the library's kind, KV_COMPONENT_FILE its file"
#endif

#define KV_EXPORT extern "C" __declspec(dllexport)

namespace {
constexpr kv::bench::components::Kind kKind = kv::bench::components::Kind::KV_COMPONENT_KIND;

// The diode's exponential and logarithm from msvcrt.dll, which the Object Pascal diode
// calls as well (mingw-w64 links its own otherwise).
const bool kRuntimeMath = [] {
  HMODULE crt = GetModuleHandleW(L"msvcrt.dll");
  if (!crt) crt = LoadLibraryW(L"msvcrt.dll");
  using Fn = double (*)(double);
  auto exp = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(crt, "exp")));
  auto log = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(crt, "log")));
  kv::bench::components::setJunctionMath({exp, log});
  return exp && log;
}();
}

// Every bench component contributes one element.
KV_EXPORT int32_t RInCompo(uint64_t, kv::AComposant*, kv::TabLibDll* const*, double* const*) { return 1; }

// The host's application and main window, its language and library table; only the main
// window is kept, as the address of refusals.
KV_EXPORT void PElectro(uint64_t, uint64_t mainWindow, uint16_t, kv::TabLibDll* const*) {
  kv::bench::setHostWindow(mainWindow);
}

// A refusal is False for the assembly, and its reason, naming the component and the value,
// goes to the host.
KV_EXPORT uint8_t InitParCompo(uint64_t, uint16_t k, uint16_t* elementIndex, kv::AComposant* const* components,
                               kv::RComposant* const* elements, kv::TabLibDll* const*, uint16_t* rankCounter,
                               double* const*, uint16_t, double*, uint8_t) {
  try {
    std::u16string why;
    if (kv::bench::components::initParCompo(kKind, k, elementIndex, components, elements, rankCounter, &why)) return 1;
    kv::bench::sendNotice(KV_COMPONENT_FILE, why);
    return 0;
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
