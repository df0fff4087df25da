// The exports of telquard.dll: number formatting, the cycle matrix, the solver lock, the
// solver functions, and PElectro, through which the host announces the main window that
// the solver's messages are sent to. Windows only (the lock is a Win32 mutex, the messages
// travel as window messages); everything else forwards to the portable core in
// bench/telquard/core. No exception leaves an export: a failure inside becomes the
// export's failure result.
#include "plugin/WinSupport.h"

#include <cstdint>
#include <string>

#include "bench/common/HostNotice.h"
#include "bench/telquard/core/ComponentGuard.h"
#include "bench/telquard/core/CycMat.h"
#include "bench/telquard/core/FloatText.h"
#include "bench/telquard/core/Messages.h"
#include "bench/telquard/core/Solver.h"
#include "bench/telquard/core/ThreadCache.h"
#include "engine/SehGuard.h"
#include "plugin/HostRecords.h"
#include "plugin/core/TextFields.h"

#define KV_EXPORT extern "C" __declspec(dllexport)

namespace {

bool toHost(std::u16string_view text, kv::bench::solver::MessageKind kind) {
  return kv::bench::sendNotice(u"telquard.dll", text,
                               kind == kv::bench::solver::MessageKind::Notice ? kv::bench::kNoticeKind : kv::bench::kErrorKind);
}

}  // namespace

// A thread that leaves the library (an engine's thread ending) takes its scratch objects
// with it; see ThreadCache.h for why they are not thread_local objects.
// The components' CalCompo runs under the structured-exception frame of our own guard
// from the first call on, so that a fault inside one is named and ends that call only.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) kv::bench::solver::setComponentGuardFrame(&kv::sehGuard);
  if (reason == DLL_THREAD_DETACH || reason == DLL_PROCESS_DETACH) kv::bench::solver::releaseThreadCaches();
  return TRUE;
}

// The host's application and main window, language and library table. From here on the
// solver's messages go to the host's journal at once (a main window of 0 takes that back:
// they wait for FuncCompo again).
KV_EXPORT void PElectro(uint64_t, uint64_t mainWindow, uint16_t, kv::TabLibDll* const*) {
  kv::bench::setHostWindow(mainWindow);
  kv::bench::solver::setNoticeSink(mainWindow ? &toHost : nullptr);
}

// False when TC has been filled, True on failure.
KV_EXPORT uint8_t CycMat(double** const* ta, int32_t branchesMinus1, int32_t nodesMinus1, double** const* tc,
                         int32_t loopsMinus1) {
  try {
    return kv::bench::cycMat(ta, branchesMinus1, nodesMinus1, tc, loopsMinus1) ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

// The value as a zero-terminated text of at most capacity − 1 characters.
KV_EXPORT void FloatToStrElc(double value, char16_t* buffer, int32_t capacity) {
  try {
    kv::copyZeroTerminated(buffer, capacity, kv::bench::floatToText(value));
  } catch (...) {
    kv::copyZeroTerminated(buffer, capacity, u"");
  }
}

// One process-wide mutex that serialises the solver among all engines, created at the
// first call and never closed: the engines keep waiting on it for as long as the library
// is loaded, so it belongs to the process rather than to any caller. 0 if it cannot be made.
KV_EXPORT uint64_t MathLock() {
  static const HANDLE lock = CreateMutexW(nullptr, FALSE, nullptr);
  return reinterpret_cast<uint64_t>(lock);
}

KV_EXPORT uint8_t Newton(kv::TBlockPar* block) {
  try {
    return kv::bench::solver::newton(block) ? 1 : 0;
  } catch (...) {
    if (block) block->Err = 1;
    return 1;
  }
}

KV_EXPORT uint8_t FuncCompo(kv::TBlockPar* block, uint16_t op, int32_t element, double* const* currents,
                            double* value, int32_t branch, uint8_t /*messagesWanted*/, char16_t* text,
                            int32_t capacity, int16_t* code) {
  try {
    return kv::bench::solver::funcCompo(block, op, element, currents, value, branch, text, capacity, code) ? 1 : 0;
  } catch (...) {
    kv::copyZeroTerminated(text, capacity, u"FuncCompo: internal failure;");
    return 1;
  }
}

KV_EXPORT int32_t CalCirLin(kv::TBlockPar* block, int32_t mode, double frequency) {
  try {
    return kv::bench::solver::calCirLin(block, mode, frequency);
  } catch (...) {
    return kv::bench::solver::kLinearBadCall;
  }
}
