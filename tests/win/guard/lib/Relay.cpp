// kvtest_relay.dll: a library whose export only calls a function of another library, so
// that the guard's text names both: the library entered and the one that raised.
#include "plugin/WinSupport.h"

#define KV_EXPORT extern "C" __declspec(dllexport)

KV_EXPORT __attribute__((noinline)) void Relay(void (*f)()) {
  f();
  // Not a tail call: this frame stays on the stack while f runs.
  asm volatile("" ::: "memory");
}
