// What both engine threads reach on Windows: the other libraries and the host for the
// circuit assembly and the engines' texts, the structured-exception guard of every call
// into them, and the solver mutex of MathLock. Engine thread. The telquard.dll handle and
// the interface language are read from the module state at each use, so that a PElectro
// or a change of language during a run reaches the next look-up and the next block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "circuit/Assembly.h"
#include "engine/core/SolverLock.h"
#include "plugin/WinSupport.h"

namespace kv {

class HostEnvironment final : public circuit::Environment {
 public:
  HostEnvironment();
  void* find(uint64_t module, const char* name) override;
  std::u16string text(uint16_t n) override;
  void sendToHost(std::u16string_view t, int kind) override;
  uint64_t telquardModule() override;
  uint16_t interfaceLanguage() override;
};

// Waits without time limit for the solver mutex; an abandoned mutex (its owner ended
// holding it) is ours now.
LockWait waitSolverMutex(uint64_t handle);
void releaseSolverMutex(uint64_t handle);

}  // namespace kv
