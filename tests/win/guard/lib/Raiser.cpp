// kvtest_raiser.dll: a library that raises what libraries of other toolchains raise, for
// the guard's culprit tests. Each export raises from its own code, so that the frame that
// called RaiseException lies in this library.
#include "plugin/WinSupport.h"

#include <stdexcept>

#include "engine/SehGuard.h"

#define KV_EXPORT extern "C" __declspec(dllexport)

// The code of a Free Pascal exception, non-continuable, as its runtime raises it.
KV_EXPORT __attribute__((noinline)) void RaisePascal() {
  const ULONG_PTR args[2] = {};
  RaiseException(0xE0465043, EXCEPTION_NONCONTINUABLE, 2, args);
}

KV_EXPORT __attribute__((noinline)) void ThrowCxx() { throw std::runtime_error("thrown in the raiser"); }

// Raises both kinds and handles them itself: its own C++ catch, and a frame of its own
// around the raise. Returns how many it handled (2).
KV_EXPORT int RaiseAndHandle() {
  int handled = 0;
  try {
    ThrowCxx();
  } catch (const std::exception&) {
    ++handled;
  }
  kv::CallFault inner;
  if (!kv::sehGuard([](void*) { RaisePascal(); }, nullptr, inner) && inner.code == 0xE0465043) ++handled;
  return handled;
}
