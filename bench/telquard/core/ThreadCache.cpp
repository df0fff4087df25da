#include "bench/telquard/core/ThreadCache.h"

#include <atomic>

namespace kv::bench::solver {

namespace {

// A plain pointer: no destructor for the runtime to register at thread exit.
thread_local detail::ThreadCaches* caches = nullptr;

}  // namespace

detail::ThreadCaches& detail::threadCaches() {
  if (!caches) caches = new ThreadCaches();
  return *caches;
}

std::size_t detail::nextTypeIndex() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1);
}

void releaseThreadCaches() {
  delete caches;
  caches = nullptr;
}

}  // namespace kv::bench::solver
