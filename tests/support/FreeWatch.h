// Whether a library has freed a given heap block. The heap cannot tell: once freed, the
// block may be handed to the next allocation of any thread, and then it looks allocated
// again. The watch sees the library's own frees instead, through its import of the C
// runtime's free, which it routes through a test function for as long as it lives.
#pragma once

#include <windows.h>

namespace kvsupport {

class FreeWatch {
 public:
  // Watches the frees `module` makes of `block` (one watch at a time); `armed()` is false
  // when the module does not import free from the C runtime.
  FreeWatch(HMODULE module, const void* block);
  ~FreeWatch();  // the module's import is put back
  FreeWatch(const FreeWatch&) = delete;
  FreeWatch& operator=(const FreeWatch&) = delete;

  bool armed() const { return slot_ != nullptr; }
  // True once the module has freed the block since the watch began.
  bool freed() const;

 private:
  void** slot_ = nullptr;  // the module's import address entry of free
};

}  // namespace kvsupport
