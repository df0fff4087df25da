#include "bench/telquard/core/ComponentGuard.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace kv::bench::solver {

namespace {

ForeignCallGuard& guard() {
  static ForeignCallGuard g;
  return g;
}

struct Faulted {
  std::mutex lock;
  std::vector<uint64_t> runs;
  std::atomic<bool> any{false};  // nearly always false: runFaulted() then takes no lock
};
Faulted& faulted() {
  static Faulted f;
  return f;
}

}  // namespace

void setComponentGuardFrame(ForeignCallGuard::Frame frame) { guard() = ForeignCallGuard(frame); }
ForeignCallGuard& componentGuard() { return guard(); }

void noteFaultedRun(uint64_t run) {
  Faulted& f = faulted();
  std::lock_guard<std::mutex> g(f.lock);
  if (std::find(f.runs.begin(), f.runs.end(), run) == f.runs.end()) f.runs.push_back(run);
  f.any = true;
}

bool runFaulted(uint64_t run) {
  Faulted& f = faulted();
  if (!f.any) return false;
  std::lock_guard<std::mutex> g(f.lock);
  return std::find(f.runs.begin(), f.runs.end(), run) != f.runs.end();
}

void forgetFaultedRun(uint64_t run) {
  Faulted& f = faulted();
  if (!f.any) return;
  std::lock_guard<std::mutex> g(f.lock);
  f.runs.erase(std::remove(f.runs.begin(), f.runs.end(), run), f.runs.end());
  f.any = !f.runs.empty();
}

}  // namespace kv::bench::solver
