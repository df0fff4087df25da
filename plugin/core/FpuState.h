// The floating-point state of the thread that calls us. A host built with Delphi-style
// runtimes runs its user-interface thread with the invalid-operation, zero-divide and
// overflow traps enabled (MXCSR 0x1920, x87 control word 0x1332). Our code is compiled for
// masked exceptions: the compiler emits comparisons that signal on a quiet NaN and
// conversions that signal out of range, and the library functions use x87 instructions.
// So every entry of ours on the host's thread (the exports, the window procedures, timer
// and hook callbacks, DllMain) opens with one `const MaskedFpu fpu;`, which saves the
// caller's state, masks every exception for our code and hands the caller back exactly
// the state it had, its exception flags included (ours are dropped).
//
// Portable (x86-64 with GCC or clang; elsewhere it does nothing): the native suites test
// it under the sanitizers.
#pragma once

#include <cstdint>

namespace kv {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_FPU_STATE_X86 1
#endif

// MXCSR with every exception masked, round to nearest, no flush to zero: what the
// compiler's code and the C runtime assume.
inline constexpr uint32_t kMaskedMxcsr = 0x1F80;
// x87 control word with every exception masked, 64-bit precision, round to nearest.
inline constexpr uint16_t kMaskedX87 = 0x037F;

// The 28-byte x87 environment (control, status and tag words, last instruction): the
// status word holds the caller's sticky exception flags, which must come back as they were.
struct X87Env {
  uint16_t control, r0, status, r1, tag, r2;
  uint32_t ip;
  uint16_t cs, opcode;
  uint32_t dp;
  uint16_t ds, r3;
};
static_assert(sizeof(X87Env) == 28);

inline uint32_t readMxcsr() {
#ifdef KV_FPU_STATE_X86
  uint32_t v;
  __asm__ __volatile__("stmxcsr %0" : "=m"(v));
  return v;
#else
  return 0;
#endif
}

inline void writeMxcsr(uint32_t v) {
#ifdef KV_FPU_STATE_X86
  __asm__ __volatile__("ldmxcsr %0" : : "m"(v) : "memory");
#else
  (void)v;
#endif
}

inline uint16_t readX87Control() {
#ifdef KV_FPU_STATE_X86
  uint16_t v;
  __asm__ __volatile__("fnstcw %0" : "=m"(v));
  return v;
#else
  return 0;
#endif
}

inline uint16_t readX87Status() {
#ifdef KV_FPU_STATE_X86
  uint16_t v;
  __asm__ __volatile__("fnstsw %0" : "=m"(v));
  return v;
#else
  return 0;
#endif
}

// Sets the x87 control word after clearing the pending exception flags, so that an
// unmasked control word never meets a flag left set (the next x87 instruction would trap).
inline void writeX87Control(uint16_t v) {
#ifdef KV_FPU_STATE_X86
  __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(v) : "memory");
#else
  (void)v;
#endif
}

class MaskedFpu {
 public:
  MaskedFpu() {
#ifdef KV_FPU_STATE_X86
    // fnstenv stores the environment and masks every x87 exception; the flags the caller
    // had stay in the saved status word and are cleared for our code.
    __asm__ __volatile__("fnstenv %0\n\tfnclex" : "=m"(x87_) : : "memory");
    mxcsr_ = readMxcsr();
    writeMxcsr(kMaskedMxcsr);
#endif
  }
  ~MaskedFpu() {
#ifdef KV_FPU_STATE_X86
    // The caller's words replace ours whole: loading them never traps, since the flags
    // that come back are the caller's own, not ours.
    writeMxcsr(mxcsr_);
    __asm__ __volatile__("fldenv %0" : : "m"(x87_) : "memory");
#endif
  }
  MaskedFpu(const MaskedFpu&) = delete;
  MaskedFpu& operator=(const MaskedFpu&) = delete;

  // The caller's state as it was on entry.
  uint32_t callerMxcsr() const { return mxcsr_; }
  uint16_t callerX87Control() const { return x87_.control; }

 private:
  X87Env x87_{};
  uint32_t mxcsr_ = kMaskedMxcsr;
};

}  // namespace kv
