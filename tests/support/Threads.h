// A census of the process's threads, for tests that a window's workers end with it.
#pragma once

#include "plugin/WinSupport.h"

#include <cstddef>
#include <vector>

namespace kvsupport {

// The threads of this process now, and those of them not in `before`.
std::vector<DWORD> processThreads();
std::vector<DWORD> threadsSince(const std::vector<DWORD>& before);
// Those of `ids` that started in `module`'s code (a library's worker threads), as far as
// they still run.
std::vector<DWORD> threadsOf(HMODULE module, const std::vector<DWORD>& ids);
// The threads started in `module`'s code since `before`, once there are `count` of them
// (or after five seconds), without serving this thread's messages: for a worker just
// started, which tells its start address to the wine server only once it runs (under
// load, after the call that started it has returned), and which cannot end while it
// waits for this thread to serve its first synchronous call.
std::vector<DWORD> startedThreadsOf(HMODULE module, const std::vector<DWORD>& before, std::size_t count);
// Serves this thread's messages until each thread of `ids` has ended or the bail-out
// (an engine's last steps need this thread). True when all have ended; the suite's own
// threads (started in its program) are not waited for. Those that did not end are named
// on stderr.
bool settle(const std::vector<DWORD>& ids);

}  // namespace kvsupport
