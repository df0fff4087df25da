#include "bench/telquard/core/Messages.h"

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

}  // namespace

void postMessage(uint64_t run, std::u16string_view text, std::u16string_view key) {
  std::lock_guard<std::mutex> g(lock());
  auto& all = runs();
  if (all.size() >= kMaxRuns && all.find(run) == all.end()) all.clear();
  RunMessages& r = all[run];
  std::u16string t(text);
  // ";" separates messages in the engine's buffer; a message cannot carry one.
  for (char16_t& c : t)
    if (c == u';') c = u',';
  if (!r.posted.insert(key.empty() ? t : std::u16string(key)).second) return;
  r.pending += t;
  r.pending += u';';
}

std::u16string takeMessages(uint64_t run) {
  std::lock_guard<std::mutex> g(lock());
  auto it = runs().find(run);
  if (it == runs().end()) return {};
  std::u16string out;
  out.swap(it->second.pending);
  return out;
}

void restartRun(uint64_t run) {
  std::lock_guard<std::mutex> g(lock());
  auto it = runs().find(run);
  if (it != runs().end()) it->second.posted.clear();
}

}  // namespace kv::bench::solver
