// The scripted solver: telquard.dll's functions with outcomes a test chooses (Config), a
// log of every call with the block fields the engine set, and a check that no two solver
// calls run at once. Variants leave one solver function out (TS_WITHOUT_<NAME>).
//
// It is also the component library of the scripted type: one two-ended element per
// component, identified by kScriptedType.
#include "plugin/WinSupport.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"
#include "plugin/SiblingApi.h"
#include "tests/win/tengine/script/Script.h"

#define TS_EXPORT extern "C" __declspec(dllexport)

namespace {

using tscript::Config;
using tscript::Entry;
using tscript::Fn;

std::mutex g_state;  // guards the configuration and the log (not the solver's own lock)
Config g_config;
std::vector<Entry> g_log;
int32_t g_calls[tscript::kFunctions] = {};
std::atomic<int> g_inside{0};
std::atomic<int32_t> g_overlaps{0};

// Counts a call that starts while another solver call is still inside.
struct Inside {
  Inside() {
    if (g_inside.fetch_add(1) != 0) g_overlaps.fetch_add(1);
  }
  ~Inside() { g_inside.fetch_sub(1); }
};

uint8_t stopFlag(const kv::TBlockPar* b) {
  return b->Termine ? *reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(b->Termine)) : 0;
}

// Records the call and returns a copy of the configuration to act on.
Config record(Fn fn, const kv::TBlockPar* b, uint16_t op, int32_t element, int32_t branch, int32_t& call) {
  std::lock_guard<std::mutex> g(g_state);
  call = ++g_calls[static_cast<int>(fn)];
  g_log.push_back(Entry{fn, stopFlag(b), op, call, b->Ni, b->iB, b->T, b->Dxt, element, branch,
                        GetCurrentThreadId(), 0});
  return g_config;
}

// The stop flag as the call returns, into the call's log entry.
[[maybe_unused]] void recordEnd(const kv::TBlockPar* b, Fn fn, int32_t call) {
  std::lock_guard<std::mutex> g(g_state);
  for (auto e = g_log.rbegin(); e != g_log.rend(); ++e)
    if (e->fn == fn && e->call == call) {
      e->termineAtEnd = stopFlag(b);
      return;
    }
}

// Counts a call of a function that keeps no log and returns the configuration.
Config count(Fn fn, int32_t& call) {
  std::lock_guard<std::mutex> g(g_state);
  call = ++g_calls[static_cast<int>(fn)];
  return g_config;
}

volatile int g_zero = 0;
volatile int* volatile g_nowhere = reinterpret_cast<int*>(static_cast<uintptr_t>(16));

// Stalls the call when `fn` is the stalling function at this call.
void maybeStall(const Config& c, Fn fn, int32_t call, const kv::TBlockPar* b) {
  if (c.stallIn != static_cast<uint8_t>(fn) || c.stallAtCall != call) return;
  const ULONGLONG since = GetTickCount64();
  while (!stopFlag(b) && GetTickCount64() - since < 10000) Sleep(1);
  Sleep(static_cast<DWORD>(c.stallMs));
}

// Raises the configured fault when `fn` is the faulting function at this call. Never
// called with g_state held: the fault leaves the function without running destructors.
void maybeFault(const Config& c, Fn fn, int32_t call) {
  if (c.faultIn != static_cast<uint8_t>(fn) || c.faultAtCall != call) return;
  switch (static_cast<tscript::FaultKind>(c.faultKind)) {
    case tscript::FaultKind::AccessViolation:
      *g_nowhere = 1;
      break;
    case tscript::FaultKind::Delphi: {
      const ULONG_PTR args[7] = {};
      RaiseException(0x0EEDFADE, EXCEPTION_NONCONTINUABLE, 7, args);
      break;
    }
    case tscript::FaultKind::IntegerDivide:
      g_zero = 7 / g_zero;
      break;
    case tscript::FaultKind::Pascal: {
      const ULONG_PTR args[2] = {};
      RaiseException(0xE0465043, EXCEPTION_NONCONTINUABLE, 2, args);
      break;
    }
    case tscript::FaultKind::Cxx:
      throw std::runtime_error("scripted throw");
  }
}

// Every branch current := the scripted value at the block's time.
void writeCurrents(kv::TBlockPar* b, const Config& c) {
  auto* am = reinterpret_cast<double*>(static_cast<uintptr_t>(b->Am));
  for (int64_t i = 0, n = kv::dyn::length(am); i < n; ++i) am[i] = c.currentPerSecond * b->Dxt;
}

[[maybe_unused]] bool isScripted(const kv::TBlockPar* b, int32_t element) {
  auto* var = reinterpret_cast<kv::RComposant* const*>(static_cast<uintptr_t>(b->PR));
  const kv::RComposant* e = var ? kv::DynVar<kv::RComposant>(var).at(element) : nullptr;
  return e && e->RComposant == tscript::kScriptedType;
}

}  // namespace

// ---- Test control -----------------------------------------------------------------------

TS_EXPORT void ScriptConfigure(const Config* config) {
  std::lock_guard<std::mutex> g(g_state);
  g_config = config ? *config : Config{};
  g_log.clear();
  for (int32_t& c : g_calls) c = 0;
  g_overlaps.store(0);
}

TS_EXPORT int32_t ScriptLog(Entry* out, int32_t capacity) {
  std::lock_guard<std::mutex> g(g_state);
  const auto n = static_cast<int32_t>(g_log.size());
  for (int32_t i = 0; i < n && i < capacity; ++i) out[i] = g_log[static_cast<size_t>(i)];
  return n;
}

TS_EXPORT int32_t ScriptOverlaps() { return g_overlaps.load(); }

TS_EXPORT int32_t ScriptCalls(uint8_t fn) {
  std::lock_guard<std::mutex> g(g_state);
  return fn < tscript::kFunctions ? g_calls[fn] : -1;
}

// ---- Formatting and the cycle matrix (the window and the assembly need them) ---------

TS_EXPORT void FloatToStrElc(double value, char16_t* buffer, int32_t capacity) {
  int32_t call = 0;
  const Config c = count(Fn::FloatToStrElc, call);
  maybeFault(c, Fn::FloatToStrElc, call);
  if (!buffer || capacity <= 0) return;
  char s[64];
  std::snprintf(s, sizeof s, "%.15G", value);
  int32_t i = 0;
  for (; s[i] && i + 1 < capacity; ++i) buffer[i] = static_cast<char16_t>(s[i]);
  buffer[i] = 0;
}

#ifndef TS_WITHOUT_CYCMAT
TS_EXPORT uint8_t CycMat(double** const*, int32_t, int32_t, double** const*, int32_t) {
  int32_t call = 0;
  const Config c = count(Fn::CycMat, call);
  maybeFault(c, Fn::CycMat, call);
  return 0;
}
#endif

// ---- Solver -----------------------------------------------------------------------------

#ifndef TS_WITHOUT_MATHLOCK
TS_EXPORT uint64_t MathLock() {
  static HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);  // process-wide, never closed
  return reinterpret_cast<uintptr_t>(mutex);
}
#endif

TS_EXPORT uint8_t CalCompo(uint16_t, void*, void*, uint16_t);

#ifndef TS_WITHOUT_NEWTON
TS_EXPORT uint8_t Newton(kv::TBlockPar* b) {
  Inside inside;
  int32_t call = 0;
  const Config c = record(Fn::Newton, b, 0, -1, -1, call);
  if (c.clickAtNewton == call && c.clickButton) {
    HWND button = static_cast<HWND>(c.clickButton);
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  }
  maybeFault(c, Fn::Newton, call);
  if (c.faultIn == static_cast<uint8_t>(Fn::CalCompo)) {
    // As the real solver does: every branch's CalCompo, through the block's entry points.
    auto* tadr = reinterpret_cast<const uint64_t*>(static_cast<uintptr_t>(b->TAdr));
    for (int64_t i = 0, n = kv::dyn::length(tadr); i < n; ++i)
      if (auto calCompo = reinterpret_cast<kv::api::CalCompoFn>(static_cast<uintptr_t>(tadr[i])))
        if (calCompo == &CalCompo) calCompo(0, b, nullptr, 0);  // the scripted element's only
  }
  recordEnd(b, Fn::Newton, call);
  for (int i = 0; i < c.newtonFailCount && i < tscript::kMaxListed; ++i)
    if (c.newtonFails[i] == call) return 1;
  writeCurrents(b, c);
  return 0;
}
#endif

#ifndef TS_WITHOUT_FUNCCOMPO
TS_EXPORT uint8_t FuncCompo(kv::TBlockPar* b, uint16_t op, int32_t element, double* const*, double* value,
                            int32_t branch, uint8_t, char16_t* text, int32_t capacity, int16_t* code) {
  Inside inside;
  int32_t call = 0;
  const Config c = record(Fn::FuncCompo, b, op, element, branch, call);
  if (value) *value = 0;
  const bool scripted = isScripted(b, element);
  if (code) *code = scripted ? (op == 5 ? c.code5 : c.code6) : (op == 5 ? 3 : 4);
  if (scripted && op == 6 && text && capacity > 0) {
    int32_t i = 0;
    for (; i < tscript::kMessageUnits && c.message[i] && i + 1 < capacity; ++i) text[i] = c.message[i];
    text[i] = 0;
  }
  maybeStall(c, Fn::FuncCompo, call, b);
  maybeFault(c, Fn::FuncCompo, call);
  return scripted && op == c.failPass ? 1 : 0;
}
#endif

#ifndef TS_WITHOUT_CALCIRLIN
TS_EXPORT int32_t CalCirLin(kv::TBlockPar* b, int32_t mode, double) {
  Inside inside;
  int32_t call = 0;
  const Config c = record(Fn::CalCirLin, b, 0, mode, -1, call);
  maybeStall(c, Fn::CalCirLin, call, b);
  maybeFault(c, Fn::CalCirLin, call);
  if (c.calCirLinResult == 0) writeCurrents(b, c);
  return c.calCirLinResult;
}
#endif

// ---- The scripted component type --------------------------------------------------------

TS_EXPORT int32_t RInCompo(uint64_t, kv::AComposant*, kv::TabLibDll* const*, double* const*) {
  int32_t call = 0;
  const Config c = count(Fn::RInCompo, call);
  maybeFault(c, Fn::RInCompo, call);
  return 1;
}

TS_EXPORT uint8_t InitParCompo(uint64_t, uint16_t k, uint16_t* elementIndex, kv::AComposant* const* components,
                               kv::RComposant* const* elements, kv::TabLibDll* const*, uint16_t* rankCounter,
                               double* const*, uint16_t, double*, uint8_t) {
  int32_t call = 0;
  const Config c = count(Fn::InitParCompo, call);
  maybeFault(c, Fn::InitParCompo, call);
  if (!elementIndex || !rankCounter || !components || !elements) return 0;
  kv::RComposant* e = kv::DynVar<kv::RComposant>(elements).at(*elementIndex);
  if (!kv::DynVar<kv::AComposant>(components).at(k) || !e || *rankCounter >= 65535) return 0;
  *rankCounter = static_cast<uint16_t>(*rankCounter + 1);
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  e->RComposant = tscript::kScriptedType;
  e->AffiCompo = k;
  e->RangCompo = *rankCounter;
  e->Indice = -1;
  e->RNbBorn = 2;
  e->RABorn[0] = 0;
  e->RABorn[1] = 1;
  return 1;
}

// Called only by the scripted Newton of a configuration that makes CalCompo fault.
TS_EXPORT uint8_t CalCompo(uint16_t, void*, void*, uint16_t) {
  int32_t call = 0;
  const Config c = count(Fn::CalCompo, call);
  maybeFault(c, Fn::CalCompo, call);
  return 0;
}
