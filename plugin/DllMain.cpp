// Process attach and detach of Kavorel.dll: the module lock lives exactly as long as the
// library is loaded.
#include "plugin/WinSupport.h"

#include "plugin/ModuleState.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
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
