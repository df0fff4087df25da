// Module-level helpers of the framework: the module that holds the framework's code (for
// window classes and resources), the message pump the meters call while an engine waits,
// and a wait that keeps serving synchronous calls.
#pragma once

#include "plugin/WinSupport.h"

#include <span>

namespace kv::ui {

// The module (DLL or EXE) into which the framework is linked. Any thread.
HINSTANCE frameworkModule();

// Dispatches every message pending on the calling thread's queue, then returns. Used by a
// window's handler of an engine message so that clicks and knob moves stay live while the
// engine waits in its synchronous send. Window thread only. WM_QUIT is put back.
void processMessages();

// Waits until every handle in `handles` is signalled (null handles are skipped) or the
// timeout passes, while still serving messages sent to this thread's windows from other
// threads (a worker blocked in synchronize() or SendMessageW can finish). Posted messages
// stay queued. Returns true when all were signalled. Window thread; timeout in ms or
// INFINITE.
bool waitServingSentMessages(std::span<const HANDLE> handles, DWORD timeoutMs);

// Registers a framework window class of this module once (and unregisters it when the
// module unloads, so that a reloaded library never meets a class whose procedure points
// into its unloaded predecessor). Returns false (and logs) when it cannot. Window thread.
bool registerFrameworkClass(const wchar_t* name, WNDPROC proc, UINT style = 0);

// Writes "Kavorel ui: <function>: <what> (error <GetLastError or code>)" to the debugger
// output. Any thread.
void logError(const char* function, const char* what, unsigned long code);

}  // namespace kv::ui
