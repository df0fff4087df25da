// The solver lock that MathLock hands out, as both engines use it: waited on without a
// time limit before each solver call, released after it on every way out. Portable: the
// Windows side implements the wait over WaitForSingleObject and ReleaseMutex.
#pragma once

#include <cstdint>

namespace kv {

enum class LockWait {
  Acquired,   // the wait succeeded
  Abandoned,  // the previous owner ended without releasing it: the lock is ours now
  Failed,     // the wait itself failed: the lock is not held
};

// Engine thread only.
class SolverLock {
 public:
  virtual ~SolverLock() = default;
  // Waits without time limit for the lock object `handle`.
  virtual LockWait waitLock(uint64_t handle) = 0;
  // Releases a lock this thread holds. Must not throw: it runs while unwinding.
  virtual void releaseLock(uint64_t handle) = 0;

  // The same pair as plain functions, for a loop that takes the lock around each of many
  // calls (the update passes): fetched once before the loop, they spare every call a
  // virtual dispatch. The default forwards to the pair above.
  struct Direct {
    LockWait (*wait)(SolverLock& self, uint64_t handle);
    void (*release)(SolverLock& self, uint64_t handle);
  };
  virtual Direct direct() {
    return {[](SolverLock& self, uint64_t h) { return self.waitLock(h); },
            [](SolverLock& self, uint64_t h) { self.releaseLock(h); }};
  }
};

// Holds the solver lock from a successful (or abandoned, hence owned) wait to the end of
// its scope, so that the lock is released on every way out of a solver call.
class LockHold {
 public:
  LockHold(SolverLock& lock, uint64_t handle) : lock_(lock), handle_(handle) {
    wait_ = lock_.waitLock(handle_);
  }
  LockHold(const LockHold&) = delete;
  LockHold& operator=(const LockHold&) = delete;
  ~LockHold() { release(); }

  bool held() const { return wait_ != LockWait::Failed && !released_; }
  LockWait result() const { return wait_; }
  void release() {
    if (held()) lock_.releaseLock(handle_);
    released_ = true;
  }

 private:
  SolverLock& lock_;
  uint64_t handle_;
  LockWait wait_ = LockWait::Failed;
  bool released_ = false;
};

}  // namespace kv
