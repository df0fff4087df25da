// Per-thread scratch objects of the solver (stamp buffers, the matrix pattern, the last
// factorisations, the circuit last gathered), reached without `thread_local` objects that
// have destructors. Those make the C++ runtime register a thread-exit key that the library
// deletes when it unloads; an engine thread killed by the process's exit in the middle of
// its own thread-exit destructors leaves that key's lock held, and the unloading library
// then waits on it for ever (seen under wine: the host hung in its exit). Here each thread
// holds a plain pointer, and the library frees a thread's objects when the thread detaches
// from it (releaseThreadCaches, called from the library's entry point), under the loader
// lock, which process exit takes before it ends the other threads.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace kv::bench::solver {

namespace detail {

struct ThreadCaches {
  // One object of each type asked for, with its deleter; a few entries per thread.
  std::vector<std::pair<const void*, std::unique_ptr<void, void (*)(void*)>>> objects;
};

ThreadCaches& threadCaches();

template <class T>
const void* tagOf() {
  static const char tag = 0;
  return &tag;
}

}  // namespace detail

// This thread's object of type T, default-constructed on first use; it lives until the
// thread detaches from the library (or the library unloads).
template <class T>
T& threadCache() {
  auto& all = detail::threadCaches().objects;
  const void* tag = detail::tagOf<T>();
  for (auto& [t, p] : all)
    if (t == tag) return *static_cast<T*>(p.get());
  all.emplace_back(tag, std::unique_ptr<void, void (*)(void*)>(new T(), [](void* p) { delete static_cast<T*>(p); }));
  return *static_cast<T*>(all.back().second.get());
}

// Frees the calling thread's objects. Any thread; the next use makes them anew.
void releaseThreadCaches();

}  // namespace kv::bench::solver
