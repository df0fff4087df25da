// Messages of the solver. Newton and CalCirLin have no text channel of their own: where
// the host can be reached (the library's exports install a sink that sends to the host's
// journal), a message goes there at once, so that a reason reaches the user whether or
// not the engine calls FuncCompo afterwards (the frequency sweep never does; a time run
// that ends on the sub-step limit does not either); otherwise it waits for the next
// FuncCompo call of the run, which hands it to the engine in its text buffer. Kept per
// run, keyed by the address of the run's element-list variable (the block's PR), under a
// lock of their own so that two running meters never see each other's messages. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::bench::solver {

// What a message is to the host: a refusal or failure (the run's error), or a notice that
// ends nothing (what the solver assumed to carry on) and must not be read as the run's failure.
enum class MessageKind { Refusal, Notice };

// Delivers a message to the host; false when it could not.
using NoticeSink = bool (*)(std::u16string_view text, MessageKind kind);
void setNoticeSink(NoticeSink sink);  // nullptr: every message waits for FuncCompo

enum class Repeats {
  Dropped,    // given once per run: repeats (a refusal met at every retry) are dropped
  Delivered,  // every time (a failure that ends the run at once)
};

// `key` says which messages are repeats of one another (the text without the time at
// which it was met, say); an empty key is the text itself.
void postMessage(uint64_t run, std::u16string_view text, std::u16string_view key = {},
                 Repeats repeats = Repeats::Dropped);
// A notice: given once per run like a dropped repeat, sent to the host as a notice.
void postNotice(uint64_t run, std::u16string_view text, std::u16string_view key = {});
// Every pending message of the run, each followed by ";"; the run has none pending after.
std::u16string takeMessages(uint64_t run);
// Whether any run may have a message pending: false means takeMessages would give nothing.
bool anyMessagesPending();
// A run starts again: its messages may be posted anew.
void restartRun(uint64_t run);

}  // namespace kv::bench::solver
