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

#include <cstddef>
#include <memory>
#include <vector>

namespace kv::bench::solver {

namespace detail {

struct ThreadCaches {
  // The object of each type asked for, at the type's index (typeIndex), with its deleter;
  // null where this thread has not asked for that type. A few entries per thread.
  std::vector<std::unique_ptr<void, void (*)(void*)>> objects;
};

ThreadCaches& threadCaches();

// A small number per type, the same on every thread: FuncCompo reaches its cache twice per
// branch and point, so the look-up is an index rather than a search.
std::size_t nextTypeIndex();
template <class T>
std::size_t typeIndex() {
  static const std::size_t index = nextTypeIndex();
  return index;
}

}  // namespace detail

// This thread's object of type T, default-constructed on first use; it lives until the
// thread detaches from the library (or the library unloads).
namespace detail {
template <class T>
[[gnu::noinline]] T& makeThreadCache(std::vector<std::unique_ptr<void, void (*)(void*)>>& all, std::size_t index) {
  while (all.size() <= index) all.emplace_back(nullptr, [](void*) {});
  all[index] = std::unique_ptr<void, void (*)(void*)>(new T(), [](void* p) { delete static_cast<T*>(p); });
  return *static_cast<T*>(all[index].get());
}
}  // namespace detail

template <class T>
inline T& threadCache() {
  auto& all = detail::threadCaches().objects;
  const std::size_t index = detail::typeIndex<T>();
  if (index < all.size() && all[index]) [[likely]]
    return *static_cast<T*>(all[index].get());
  return detail::makeThreadCache<T>(all, index);
}

// Frees the calling thread's objects. Any thread; the next use makes them anew.
void releaseThreadCaches();

}  // namespace kv::bench::solver
