// What the two measurement engines share: how a run ends, the parameter vector read, the
// solver look-up, the texts of missing functions and of faults, and the guarded call into
// the solver library. Portable: the solver and the host are reached through the assembly's
// Environment, whose guard is the structured-exception frame on Windows. Engine thread.
#pragma once

#include <cstdint>
#include <string>

#include "circuit/Assembly.h"
#include "engine/core/ForeignCall.h"
#include "engine/core/SolverLock.h"
#include "plugin/DynArray.h"

namespace kv {

// How a run ended, for the thread's owner and the tests.
enum class RunEnd {
  Reported,         // the end-of-run routine ran: the window is off
  Stopped,          // a stop request seen where the run ends silently (window already off)
  Aborted,          // the assembly ended the run without the end-of-run routine
  MissingFunction,  // a solver function was missing: its text went to the host, window on
  Fault,            // a fault left a foreign call: lock released, text sent, window on
};

class EngineBase {
 public:
  EngineBase(const EngineBase&) = delete;
  EngineBase& operator=(const EngineBase&) = delete;

  // The current message s1 as the run left it.
  const std::u16string& message() const { return s1_; }

 protected:
  // `parms` is the record's parameter-vector field, read through at every use.
  EngineBase(circuit::Environment& env, double* const* const& parms) : env_(env), parms_(parms) {}
  ~EngineBase() = default;

  // Element i of the parameter vector; 0 for an element the vector does not hold.
  double param(int i) const {
    double v = 0.0;
    return DynVar<double>(parms_).read(i, v) ? v : 0.0;
  }
  // Solver function `name` of telquard.dll, looked up in the handle as it stands now.
  void* solver(const char* name);
  // A solver function called at every point, with where it was last found. The handle is
  // read at every call (the host may call PElectro while a meter runs); the export table
  // is searched again only when it has changed or the function was missing.
  struct SolverEntry {
    const char* name;
    uint64_t module = 0;
    void* address = nullptr;
  };
  void* solver(SolverEntry& entry) {
    const uint64_t module = env_.telquardModule();
    if (module != entry.module || !entry.address) {
      entry.address = env_.find(module, entry.name);
      entry.module = module;
    }
    return entry.address;
  }
  // The interface language as it stands now (for the block's NumLg).
  uint16_t language() { return env_.interfaceLanguage(); }

  // Ends the run as `end` says; always false, so that a step can `return finish(...)`.
  bool finish(RunEnd end) {
    end_ = end;
    return false;
  }
  // A missing solver function: its text to the host with kind 0; the window stays on.
  bool missing(const char16_t* text);
  // Runs `f` (a call into the solver and a store of its result) under the guard. False
  // when a fault left it; fault() then reports it.
  template <class F>
  bool foreign(F&& f) {
    return env_.guarded(f, lastFault_);
  }
  // The fault of the last foreign() call inside `function`: its text to the host with
  // kind 0, then onFault(the text without its "0101;Kavorel.dll;"); the run ends as Fault.
  // Call with the solver lock released.
  bool fault(const char* function);
  bool fault(const char* function, const CallFault& f);
  // A C++ exception of the engine's own code, caught at the top of the run: reported as a
  // fault of the engine named `engine`, never silently.
  void ownFault(const char* engine, const char* what) noexcept;
  // Told of every fault report; the engines show the text in the window.
  virtual void onFault(const std::u16string& text) {}

  circuit::Environment& env_;
  double* const* const& parms_;
  std::u16string s1_;
  RunEnd end_ = RunEnd::Reported;
  CallFault lastFault_;
};

}  // namespace kv
