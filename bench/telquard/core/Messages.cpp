#include "bench/telquard/core/Messages.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace kv::bench::solver {

namespace {

struct RunMessages {
  std::u16string pending;
  std::set<std::u16string> posted;
};

// Runs whose messages were never collected (an engine that ended early) are dropped
// wholesale beyond this many, so that the table stays small.
constexpr std::size_t kMaxRuns = 64;

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::map<uint64_t, RunMessages>& runs() {
  static std::map<uint64_t, RunMessages> r;
  return r;
}

std::atomic<NoticeSink> sink{nullptr};
// Whether any run has a message waiting: FuncCompo asks twice per branch and point, and
// nearly always for nothing.
std::atomic<bool> anyPending{false};

}  // namespace

void setNoticeSink(NoticeSink s) { sink.store(s); }

namespace {

void post(uint64_t run, std::u16string_view text, std::u16string_view key, Repeats repeats, MessageKind kind) {
  std::u16string t(text);
  // ";" separates messages in the engine's buffer and in the host's texts; a message
  // cannot carry one.
  for (char16_t& c : t)
    if (c == u';') c = u',';
  {
    std::lock_guard<std::mutex> g(lock());
    auto& all = runs();
    if (all.size() >= kMaxRuns && all.find(run) == all.end()) all.clear();
    RunMessages& r = all[run];
    const bool fresh = r.posted.insert(key.empty() ? t : std::u16string(key)).second;
    if (!fresh && repeats == Repeats::Dropped) return;
  }
  // The host is sent to outside the lock: its answer may take a while.
  const NoticeSink s = sink.load();
  if (s && s(t, kind)) return;
  std::lock_guard<std::mutex> g(lock());
  RunMessages& r = runs()[run];
  r.pending += t;
  r.pending += u';';
  anyPending.store(true);
}

}  // namespace

void postMessage(uint64_t run, std::u16string_view text, std::u16string_view key, Repeats repeats) {
  post(run, text, key, repeats, MessageKind::Refusal);
}

void postNotice(uint64_t run, std::u16string_view text, std::u16string_view key) {
  post(run, text, key, Repeats::Dropped, MessageKind::Notice);
}

bool anyMessagesPending() { return anyPending.load(); }

std::u16string takeMessages(uint64_t run) {
  if (!anyPending.load()) return {};
  std::lock_guard<std::mutex> g(lock());
  auto it = runs().find(run);
  if (it == runs().end()) return {};
  std::u16string out;
  out.swap(it->second.pending);
  bool left = false;
  for (const auto& [key, r] : runs()) left = left || !r.pending.empty();
  anyPending.store(left);
  return out;
}

void restartRun(uint64_t run) {
  std::lock_guard<std::mutex> g(lock());
  auto it = runs().find(run);
  if (it != runs().end()) it->second.posted.clear();
}

}  // namespace kv::bench::solver
