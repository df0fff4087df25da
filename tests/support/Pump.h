// Serving the suite thread's messages: the meter windows live on the suite's thread, and
// their engines and playback threads wait in synchronous sends until it serves them.
#pragma once

#include <functional>

namespace kvsupport {

// Dispatches every message pending now.
void pump();
// Dispatches messages until `done` or a generous bail-out of `rounds` short waits (it
// only keeps a broken run finite; no test measures time). True when `done` became true.
bool pumpUntil(const std::function<bool()>& done, int rounds = 6000);
// `rounds` short waits for messages, dispatching them: lets pending work happen.
void pumpRounds(int rounds);

}  // namespace kvsupport
