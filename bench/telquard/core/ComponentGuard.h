// The guard around every call of a component's CalCompo: a fault inside a component (a C++
// exception, and on Windows a structured exception: an access violation, a Delphi, Free
// Pascal or MSVC exception) ends that call with a text in the one form of every guard
// (faultDescription), naming the library and the element, and the component is not
// called again for the rest of its run: a library that has faulted may be in any state.
// Portable: without a frame only C++ exceptions are caught; the DLL installs the
// structured-exception frame (engine/SehGuard.h).
#pragma once

#include <cstdint>

#include "engine/core/ForeignCall.h"

namespace kv::bench::solver {

// Installs the frame of the guard; called once, before any solver call (the DLL's attach).
void setComponentGuardFrame(ForeignCallGuard::Frame frame);
ForeignCallGuard& componentGuard();

// The runs (keyed by their PR address) in which a component faulted. A run's start
// forgets its fault: the user may have mended the library's records in between.
void noteFaultedRun(uint64_t run);
bool runFaulted(uint64_t run);
void forgetFaultedRun(uint64_t run);

}  // namespace kv::bench::solver
