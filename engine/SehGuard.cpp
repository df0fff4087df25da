// The structured-exception frame of the foreign-call guard (see SehGuard.h for why it is
// built this way). Windows x64 only: the frame is hand-written so that its unwind data
// names kvSehHandler as its exception handler, which no mingw-w64 C++ construct can do.
#include "engine/SehGuard.h"

#include "plugin/WinSupport.h"

#include <malloc.h>

namespace kv {

// Where the handler leaves what it caught. The frame keeps its address at [rsp + 32].
struct SehCatch {
  uint32_t code;
  uint64_t address;
};

namespace {

// C++ exceptions of this toolchain ("GCC" throw, unwind, forced unwind): not ours to
// catch here; they travel on to the C++ catch around the frame.
bool isToolchainException(DWORD code) {
  return code == 0x20474343 || code == 0x21474343 || code == 0x22474343;
}

}  // namespace
}  // namespace kv

extern "C" {
// Calls body(context) with `caught` at [rsp + 32]; returns 0, or 1 when the handler
// unwound to kvSehResume after recording a fault into *caught.
int kvSehInvoke(void (*body)(void*), void* context, kv::SehCatch* caught);
void kvSehResume();

// The frame's handler, called by the exception dispatcher for an exception that no inner
// frame handled, and again while unwinding (then it has nothing to do).
EXCEPTION_DISPOSITION kvSehHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                   DISPATCHER_CONTEXT* dispatch) {
  if (IS_UNWINDING(record->ExceptionFlags) || kv::isToolchainException(record->ExceptionCode))
    return ExceptionContinueSearch;
  // `frame` is the establisher frame: the frame's stack pointer after its prologue.
  auto* caught = *reinterpret_cast<kv::SehCatch**>(static_cast<char*>(frame) + 32);
  caught->code = record->ExceptionCode;
  caught->address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
  // Runs the termination handlers of the frames below ours, then continues at kvSehResume
  // with rsp as after our prologue and rax = 1. Does not return.
  RtlUnwindEx(frame, reinterpret_cast<void*>(&kvSehResume), record, reinterpret_cast<void*>(1), context,
              dispatch->HistoryTable);
  return ExceptionContinueSearch;
}
}

// Entry: rsp ≡ 8 (mod 16). 40 bytes: 32 of shadow space for the callee and our slot, and
// the call is made with rsp ≡ 0 (mod 16). The epilogue is the plain add/ret form that the
// unwinder recognises.
asm(R"(
    .text
    .p2align 4
    .globl kvSehInvoke
    .def kvSehInvoke; .scl 2; .type 32; .endef
    .seh_proc kvSehInvoke
kvSehInvoke:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_handler kvSehHandler, @except
    .seh_endprologue
    movq %r8, 32(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    xorl %eax, %eax
    .globl kvSehResume
kvSehResume:
    addq $40, %rsp
    retq
    .seh_endproc
)");

namespace kv {

bool sehGuard(void (*body)(void*), void* context, CallFault& fault) noexcept {
  SehCatch caught{};
  try {
    if (kvSehInvoke(body, context, &caught) == 0) return true;
  } catch (...) {
    fault = currentCxxFault();
    return false;
  }
  if (caught.code == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
  fault = CallFault{caught.code, caught.address, {}};
  return false;
}

}  // namespace kv
