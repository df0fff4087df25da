// The structured-exception frame of the foreign-call guard (see SehGuard.h for why it is
// built this way). Windows x64 only: the frame is hand-written so that its unwind data
// names kvSehHandler as its exception handler, which no mingw-w64 C++ construct can do.
#include "engine/SehGuard.h"

#include "plugin/WinSupport.h"

#include <malloc.h>

#include <string>

namespace kv {

// Where the handler leaves what it caught. The frame keeps its address at [rsp + 32].
// Small on purpose: it lies on the guarded caller's stack, below which a stack overflow
// in the callee leaves the dispatcher only what the layout happens to leave.
struct SehCatch {
  uint32_t code;
  uint64_t address;
  // The culprit, named by the handler before anything is unwound (nameCulprit).
  HMODULE culprit;
  uint64_t culpritAt;
  HMODULE called;
};

namespace {

// C++ exceptions of this toolchain ("GCC" throw, unwind, forced unwind): not ours to
// catch here; they travel on to the C++ catch around the frame.
bool isToolchainException(DWORD code) {
  return code == 0x20474343 || code == 0x21474343 || code == 0x22474343;
}

HMODULE moduleAt(uint64_t address) {
  HMODULE m = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(address)), &m))
    return nullptr;
  return m;
}

// A library of the system (the Windows folder and below): the frames of RaiseException,
// of the dispatcher and of the runtimes there are where an exception passes, not where a
// fault lies.
bool isSystemModule(HMODULE m) {
  wchar_t path[MAX_PATH], dir[MAX_PATH];
  const DWORD length = GetModuleFileNameW(m, path, MAX_PATH);
  const UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || n == 0 || n >= MAX_PATH || length <= n) return false;
  return CompareStringOrdinal(path, static_cast<int>(n), dir, static_cast<int>(n), TRUE) == CSTR_EQUAL &&
         (path[n] == L'\\' || path[n] == L'/');
}

// Names the culprit of an exception from the context where it was raised: walks the stack
// up to our frame (`establisher`) and takes the first frame in a library other than the
// system's, and the outermost library other than the guard's own (the one whose function
// the guarded call entered). Runs inside the handler, before anything is unwound: it reads
// the unwind tables and the thread's own stack (a return address only where it lies
// inside that stack) and asks the loader which module an address lies in. Never inlined:
// its context copy would otherwise take room in the handler's frame.
__attribute__((noinline)) void nameCulprit(const CONTEXT& at, uint64_t establisher, SehCatch& caught) {
  static const HMODULE own = moduleAt(reinterpret_cast<uintptr_t>(&sehGuard));
  // The thread's stack bounds from its TIB (StackBase at gs:8, StackLimit at gs:16).
  uint64_t low = 0, high = 0;
  asm("movq %%gs:0x08, %0" : "=r"(high));
  asm("movq %%gs:0x10, %0" : "=r"(low));
  // The system-ness of the modules met so far, so that each path is compared once.
  struct Seen {
    HMODULE m;
    bool system;
  } seen[16];
  int seenCount = 0;
  auto isSystem = [&](HMODULE m) {
    for (int k = 0; k < seenCount; ++k)
      if (seen[k].m == m) return seen[k].system;
    const bool system = isSystemModule(m);
    if (seenCount < 16) seen[seenCount++] = {m, system};
    return system;
  };
  CONTEXT c = at;
  for (int frames = 0; frames < 256 && c.Rip != 0 && c.Rsp >= low && c.Rsp < establisher; ++frames) {
    const HMODULE m = moduleAt(c.Rip);
    if (m && !isSystem(m)) {
      if (!caught.culprit) {
        caught.culprit = m;
        caught.culpritAt = c.Rip;
      }
      if (m != own) caught.called = m;
    }
    DWORD64 base = 0;
    PRUNTIME_FUNCTION fn = RtlLookupFunctionEntry(c.Rip, &base, nullptr);
    if (fn) {
      void* handlerData = nullptr;
      DWORD64 frame = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, c.Rip, fn, &c, &handlerData, &frame, nullptr);
    } else {
      // A leaf function: its return address is at the top of the stack.
      if (c.Rsp + 8 > high) break;
      c.Rip = *reinterpret_cast<const DWORD64*>(c.Rsp);
      c.Rsp += 8;
    }
  }
}

std::u16string moduleName(HMODULE m) {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetModuleFileNameW(m, buf, MAX_PATH);
  const std::wstring path(buf, n < MAX_PATH ? n : 0);
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return std::u16string(name.begin(), name.end());
}

// What the handler named, into the fault; without a culprit from the stack (a stack
// overflow, which is not walked), the library the exception address lies in.
void describeCulprit(const SehCatch& caught, CallFault& fault) {
  HMODULE culprit = caught.culprit;
  uint64_t at = caught.culpritAt;
  if (!culprit && caught.address) {
    culprit = moduleAt(caught.address);
    at = caught.address;
  }
  if (!culprit) return;
  fault.culprit = moduleName(culprit);
  fault.culpritOffset = at - reinterpret_cast<uintptr_t>(culprit);
  if (caught.called) fault.called = moduleName(caught.called);
}

}  // namespace
}  // namespace kv

extern "C" {
// Calls body(context) with `caught` at [rsp + 32]; returns 0, or 1 when the handler
// unwound to kvSehResume after recording a fault into *caught.
int kvSehInvoke(void (*body)(void*), void* context, kv::SehCatch* caught);
void kvSehResume();

// The frame's handler, called by the exception dispatcher for an exception that no inner
// frame handled, and again while unwinding (then it has nothing to do). Two bodies behind
// one entry (kvSehHandler, below):
//  - a stack overflow leaves the dispatcher too little stack for RtlUnwindEx (two
//    contexts and more). The lean body unwinds the exception's own context in place,
//    frame by frame (RtlVirtualUnwind), up to our frame, so that it holds our frame's
//    registers as RtlUnwindEx would have left them, points it at kvSehResume and resumes
//    it (ExceptionContinueExecution). The frames below are abandoned without their
//    termination handlers: after a stack overflow there is no stack to run them on.
//  - everything else first has its frames walked for the culprit, then is unwound with
//    RtlUnwindEx, which runs the foreign frames' termination handlers on the way.
EXCEPTION_DISPOSITION kvSehResumeInPlace(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                         DISPATCHER_CONTEXT* dispatch) {
  if (IS_UNWINDING(record->ExceptionFlags)) return ExceptionContinueSearch;
  // `frame` is the establisher frame: the frame's stack pointer after its prologue.
  auto* caught = *reinterpret_cast<kv::SehCatch**>(static_cast<char*>(frame) + 32);
  caught->code = record->ExceptionCode;
  caught->address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
  uint64_t high = 0;
  asm("movq %%gs:0x08, %0" : "=r"(high));  // StackBase
  const auto establisher = reinterpret_cast<uintptr_t>(frame);
  while (context->Rsp < establisher) {
    DWORD64 base = 0;
    PRUNTIME_FUNCTION fn = RtlLookupFunctionEntry(context->Rip, &base, dispatch->HistoryTable);
    if (fn) {
      void* handlerData = nullptr;
      DWORD64 unwound = 0;
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context->Rip, fn, context, &handlerData, &unwound, nullptr);
    } else {
      // A leaf function: its return address is at the top of the stack.
      if (context->Rsp + 8 > high) return ExceptionContinueSearch;
      context->Rip = *reinterpret_cast<const DWORD64*>(context->Rsp);
      context->Rsp += 8;
    }
  }
  context->Rip = reinterpret_cast<uintptr_t>(&kvSehResume);
  context->Rax = 1;
  return ExceptionContinueExecution;
}

EXCEPTION_DISPOSITION kvSehWalkThenUnwind(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                          DISPATCHER_CONTEXT* dispatch) {
  if (IS_UNWINDING(record->ExceptionFlags)) return ExceptionContinueSearch;
  auto* caught = *reinterpret_cast<kv::SehCatch**>(static_cast<char*>(frame) + 32);
  // `context` is the thread's context where the exception was raised.
  kv::nameCulprit(*context, reinterpret_cast<uintptr_t>(frame), *caught);
  // A C++ exception that no frame inside handled goes on to the C++ catch around us,
  // which takes the culprit just named.
  if (kv::isToolchainException(record->ExceptionCode)) return ExceptionContinueSearch;
  caught->code = record->ExceptionCode;
  caught->address = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
  // Runs the termination handlers of the frames below ours, then continues at kvSehResume
  // with rsp as after our prologue and rax = 1. Does not return.
  RtlUnwindEx(frame, reinterpret_cast<void*>(&kvSehResume), record, reinterpret_cast<void*>(1), context,
              dispatch->HistoryTable);
  return ExceptionContinueSearch;
}
}

// The handler's entry: a jump to one of the two bodies, so that the overflow path uses no
// stack of its own on the way.
asm(R"(
    .text
    .p2align 4
    .globl kvSehHandler
    .def kvSehHandler; .scl 2; .type 32; .endef
kvSehHandler:
    cmpl $0xC00000FD, (%rcx)
    je kvSehResumeInPlace
    jmp kvSehWalkThenUnwind
)");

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
    describeCulprit(caught, fault);
    return false;
  }
  if (caught.code == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
  fault = CallFault{};
  fault.code = caught.code;
  fault.address = caught.address;
  describeCulprit(caught, fault);
  return false;
}

}  // namespace kv
