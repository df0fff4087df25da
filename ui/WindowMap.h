// Window → framework object, kept in the module. The objects reach their windows on every
// message; a window property would cost a round trip to the window server each time under
// wine. Any thread (the lock is held only for the look-up); an entry lives from the
// window's attachment to its WM_NCDESTROY.
#pragma once

#include "plugin/WinSupport.h"

#include <unordered_map>

namespace kv::ui {

template <class T>
class WindowMap {
 public:
  void attach(HWND h, T* object) {
    AcquireSRWLockExclusive(&lock_);
    map_[h] = object;
    ReleaseSRWLockExclusive(&lock_);
  }
  void detach(HWND h) {
    AcquireSRWLockExclusive(&lock_);
    map_.erase(h);
    ReleaseSRWLockExclusive(&lock_);
  }
  T* find(HWND h) {
    if (!h) return nullptr;
    AcquireSRWLockShared(&lock_);
    auto it = map_.find(h);
    T* found = it == map_.end() ? nullptr : it->second;
    ReleaseSRWLockShared(&lock_);
    return found;
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  std::unordered_map<HWND, T*> map_;
};

}  // namespace kv::ui
