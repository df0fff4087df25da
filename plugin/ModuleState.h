// Module state of Kavorel.dll: one instance per loaded library, guarded by the module
// lock for the exports that change it.
#pragma once

#include "plugin/WinSupport.h"

#include <atomic>
#include <cstdint>

namespace kv::module {

void attach(HINSTANCE instance);
void detach();

HINSTANCE instance();

// The module lock: a critical section created at process attach. Scoped guard.
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

HWND applicationWindow();
void setApplicationWindow(HWND h);
HWND hostWindow();
void setHostWindow(HWND h);
uint16_t language();
void setLanguage(uint16_t lang);
// language := `replacement` only if it still is `expected` (the persistent English
// fallback: a language announced meanwhile by an export must stay). True when replaced.
bool replaceLanguage(uint16_t expected, uint16_t replacement);
HMODULE telquard();
void setTelquard(HMODULE h);

}  // namespace kv::module
