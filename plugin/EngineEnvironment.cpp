/*
 * Connects the engines' Environment and solver lock to Windows and the plugin's module state, by
 * forwarding lookups, texts and host messages to shared helpers and wrapping the mutex calls.
 */
#include "plugin/EngineEnvironment.h"

#include "engine/SehGuard.h"

#include "plugin/HostLink.h"
#include "plugin/Library.h"
#include "plugin/ModuleState.h"
#include "plugin/Texts.h"

namespace kv {
namespace {
HANDLE asHandle(uint64_t h) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h)); }
}  // namespace

HostEnvironment::HostEnvironment() : Environment(&sehGuard) {
  application = reinterpret_cast<uintptr_t>(module::applicationWindow());
}

uint64_t HostEnvironment::telquardModule() { return reinterpret_cast<uintptr_t>(module::telquard()); }
uint16_t HostEnvironment::interfaceLanguage() { return module::language(); }

void* HostEnvironment::find(uint64_t module, const char* name) { return lookup<void*>(module, name); }
std::u16string HostEnvironment::text(uint16_t n) { return u16text(n); }
void HostEnvironment::sendToHost(std::u16string_view t, int kind) { sendTextToHost(t, kind); }

LockWait waitSolverMutex(uint64_t handle) {
  switch (WaitForSingleObject(asHandle(handle), INFINITE)) {
    case WAIT_OBJECT_0:
      return LockWait::Acquired;
    // The previous owner ended without releasing the mutex, but the wait still grants ownership,
    // so this result needs releaseSolverMutex just as Acquired does, from the same thread.
    case WAIT_ABANDONED:
      return LockWait::Abandoned;
    // The infinite wait cannot time out; here the mutex is not owned and must not be released.
    default:
      return LockWait::Failed;
  }
}

void releaseSolverMutex(uint64_t handle) { ReleaseMutex(asHandle(handle)); }

}  // namespace kv
