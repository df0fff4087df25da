// Process attach and detach of Kavorel.dll: the module lock lives exactly as long as the
// library is loaded.
#include "plugin/WinSupport.h"

#include "plugin/ModuleState.h"
#include "plugin/core/FpuState.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  const kv::MaskedFpu fpu;  // the loader calls it on the loading thread, in that thread's state
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      kv::module::attach(instance);
      break;
    case DLL_PROCESS_DETACH:
      kv::module::detach();
      break;
    default:  // thread attach and detach do nothing
      break;
  }
  return TRUE;
}
