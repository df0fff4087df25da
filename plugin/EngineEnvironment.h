// What both engine threads reach on Windows: the other libraries and the host for the
// circuit assembly and the engines' texts, and the solver mutex of MathLock. Engine
// thread; the module state read here (handles, language) is set by PElectro on the host's
// thread and not changed while a meter runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "circuit/Assembly.h"
#include "plugin/WinSupport.h"
#include "timemeter/core/SolverLock.h"

namespace kv {

class HostEnvironment final : public circuit::Environment {
 public:
  HostEnvironment();
  void* find(uint64_t module, const char* name) override;
  std::u16string text(uint16_t n) override;
  void sendToHost(std::u16string_view t, int kind) override;
};

// Waits without time limit for the solver mutex; an abandoned mutex (its owner ended
// holding it) is ours now.
LockWait waitSolverMutex(uint64_t handle);
void releaseSolverMutex(uint64_t handle);

}  // namespace kv
