#include "plugin/ModuleState.h"

#include "ui/Fonts.h"

namespace kv::module {
namespace {
HINSTANCE gInstance = nullptr;
CRITICAL_SECTION gLock;
bool gLockReady = false;
// Read from worker threads as well as the host's thread: atomics, no lock needed to read.
std::atomic<HWND> gApplication{nullptr};
std::atomic<HWND> gHost{nullptr};
std::atomic<uint16_t> gLanguage{0};
std::atomic<HMODULE> gTelquard{nullptr};
}  // namespace

void attach(HINSTANCE instance) {
  gInstance = instance;
  InitializeCriticalSection(&gLock);
  gLockReady = true;
}

void detach() {
  if (gLockReady) DeleteCriticalSection(&gLock);
  gLockReady = false;
}

HINSTANCE instance() { return gInstance; }

Lock::Lock() { EnterCriticalSection(&gLock); }
Lock::~Lock() { LeaveCriticalSection(&gLock); }

HWND applicationWindow() { return gApplication.load(); }
void setApplicationWindow(HWND h) { gApplication.store(h); }
HWND hostWindow() { return gHost.load(); }
void setHostWindow(HWND h) { gHost.store(h); }
uint16_t language() { return gLanguage.load(); }
// The windows' fonts follow the script of their texts (an Arabic face for Arabic). The
// language and the face are one state: each change sets both under one lock, so that two
// changes from different threads never leave the language of one with the face of the
// other. (Not the module lock: exports set the language without it.)
namespace {
SRWLOCK gLanguageLock = SRWLOCK_INIT;
}  // namespace
void setLanguage(uint16_t lang) {
  AcquireSRWLockExclusive(&gLanguageLock);
  gLanguage.store(lang);
  ui::setFontLanguage(lang);
  ReleaseSRWLockExclusive(&gLanguageLock);
}
bool replaceLanguage(uint16_t expected, uint16_t replacement) {
  AcquireSRWLockExclusive(&gLanguageLock);
  const bool replaced = gLanguage.compare_exchange_strong(expected, replacement);
  if (replaced) ui::setFontLanguage(replacement);
  ReleaseSRWLockExclusive(&gLanguageLock);
  return replaced;
}
HMODULE telquard() { return gTelquard.load(); }
void setTelquard(HMODULE h) { gTelquard.store(h); }

}  // namespace kv::module
