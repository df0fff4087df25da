// Messages of the solver waiting for the next FuncCompo call, which hands them to the
// engine in its text buffer (Newton and CalCirLin have no text channel). Kept per run,
// keyed by the address of the run's element-list variable (the block's PR), under a lock
// of their own so that two running meters never see each other's messages. A message is
// posted once per run: repeats of it (a fallback met at every step) are dropped until the
// run starts again at t = 0. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::bench::solver {

// `key` says which messages are repeats of one another (the text without the time at
// which it was met, say); an empty key is the text itself.
void postMessage(uint64_t run, std::u16string_view text, std::u16string_view key = {});
// Every pending message of the run, each followed by ";"; the run has none pending after.
std::u16string takeMessages(uint64_t run);
// A run starts again: its messages may be posted anew.
void restartRun(uint64_t run);

}  // namespace kv::bench::solver
