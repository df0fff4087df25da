// The structured-exception guard of the calls into other libraries on Windows.
//
// mingw-w64's C++ has no __try/__except, and its catch (...) does not see structured
// exceptions: an access violation or a Delphi exception (0x0EEDFADE) raised in a solver or
// component library would reach no handler and the host process would be lost. The guard
// is therefore a small assembly frame (SehGuard.cpp) that carries its own language-specific
// handler in the x64 unwind tables, exactly as a compiler lays out __try/__except:
//  - the operating system offers every exception to the frames from the innermost out, so
//    the foreign library's own handlers (its try/except, finally) see its exceptions first;
//    only what none of them handles reaches our frame;
//  - our handler records code and address, then unwinds to the guard's resume point with
//    RtlUnwindEx, which runs the foreign frames' termination handlers on the way and
//    restores our registers and stack, so that the guarded call simply returns "faulted";
//    a stack overflow leaves too little stack for that: its context is unwound in place
//    and resumed at the resume point (SehGuard.cpp says how);
//  - C++ exceptions of this toolchain (codes 0x2?474343) pass through the frame unchanged
//    and are caught by the C++ catch around it.
// A vectored handler was rejected: it sees every exception first, also those a library
// raises and handles itself, and would break libraries that use exceptions internally.
//
// The culprit: an exception raised with RaiseException (Delphi's 0x0EEDFADE, Free
// Pascal's 0xE0465043, MSVC's C++ exceptions, and this toolchain's own C++ throws) has the
// system's RaiseException as its address, which names nobody. Before unwinding, the
// handler walks the stack from the exception's context (RtlLookupFunctionEntry,
// RtlVirtualUnwind) up to our frame, and names the first frame in a library other than
// the system's, and the outermost library other than the guard's own: the one whose
// function the guarded call entered. The solver's guard of the components' CalCompo is
// this same guard, so that both give the text of faultDescription (ForeignCall.h).
#pragma once

#include "engine/core/ForeignCall.h"

namespace kv {

// Runs body(context) under the structured-exception frame and a C++ catch; false with
// `fault` filled when either caught something, its culprit named where the stack could
// be walked (not after a stack overflow). Any thread. After a stack overflow the guard
// page of the thread's stack is put back before it returns.
bool sehGuard(void (*body)(void*), void* context, CallFault& fault) noexcept;

// The guard the engines and the assembly use on Windows.
class SehCallGuard : public ForeignCallGuard {
 public:
  SehCallGuard() : ForeignCallGuard(&sehGuard) {}
};

}  // namespace kv
