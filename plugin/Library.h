// Functions of other libraries, looked up by name in a module handle at every use (a
// library may be reloaded by the host between two uses, so no address is kept).
#pragma once

#include <cstdint>

#include "plugin/ModuleState.h"
#include "plugin/WinSupport.h"

namespace kv {

// Exported function `name` of `module` as the function-pointer type F; nullptr when the
// module handle is 0 or the module has no such export.
template <class F>
F lookup(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  FARPROC p = GetProcAddress(module, name);
  // Through void*: FARPROC and F are unrelated function-pointer types.
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

// The same for a module handle as the host's records keep it (TabLibDll::Handle).
template <class F>
F lookup(uint64_t module, const char* name) {
  return lookup<F>(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(module)), name);
}

// Function `name` of telquard.dll (the handle PElectro found; nullptr while there is none).
template <class F>
F telquardFunction(const char* name) {
  return lookup<F>(module::telquard(), name);
}

}  // namespace kv
