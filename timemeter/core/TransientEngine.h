// The run of the time-domain meter's engine: prologue, circuit assembly, per-run arrays,
// then one point per screen column until the end time, a failure or a stop request. Each
// point is solved by Newton sub-steps with two update passes per converged sub-step
// (halving the step while the iterations do not converge) or, in linear mode, by one
// linear solve; the meter's branch current goes to the window as message 0x400.
//
// Portable: the engine's thread, its window, the solver library and the host are reached
// through TransientPorts, StatusWindow and the assembly's Environment, implemented over
// Win32 by the window's thread class and by scripted fakes in the native tests. Everything
// here runs on the engine's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "circuit/Assembly.h"
#include "engine/core/EngineBase.h"
#include "engine/core/SolverLock.h"
#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"
#include "plugin/SiblingApi.h"
#include "timemeter/TVarDll.h"
#include "timemeter/core/EngineStatus.h"

namespace kv {

// The engine's thread and its window's messages. Engine thread only; none may throw
// (a fake that throws is caught, but a real adaptor has no reason to).
class TransientPorts : public SolverLock {
 public:
  // Terminate has been called.
  virtual bool stopRequested() = 0;
  // Address of the Boolean stop flag that the solver and the components may read through
  // the block's Termine field: set at once by the window's power-off, also while a solver
  // call runs.
  virtual uint64_t stopFlagAddress() = 0;
  // Returns at once unless the window's pause is in force; while it is, blocks until the
  // pause ends or a stop is requested. Called only between solver calls, never while the
  // solver lock is held, so a paused meter never holds up other engines.
  virtual void waitWhilePaused() = 0;
  // 0x401 (wParam 0, lParam 0), synchronous: the window may change rec.Dt meanwhile.
  virtual void sendTimeBaseCheck() = 0;
  // 0x400 with the single-precision bit pattern of the current in the low 32 bits of
  // wParam (upper bits zero), lParam 0; synchronous: returns once the point is drawn.
  virtual void sendPoint(uint32_t bits) = 0;
};

// Localised texts of the engine.
namespace txt {
inline constexpr uint16_t PointsReached = 104;  // "Number of points reached"
inline constexpr uint16_t CalCompoError = 106;  // "CalCompo error"
inline constexpr uint16_t ReturnOkError = 107;  // "Return Ok error:"
}  // namespace txt

// ⌈x⌉ as a 32-bit signed integer, saturated at the type's bounds; 0 for NaN.
int32_t ceilInt32(double x);

// One run. Construct with the window's context record and the ports, call execute() once.
// The parameter vector is read through rec.Parms at every use; an element the vector does
// not hold reads as 0 (journal off, factor 0, no iterations, no sub-division).
// A run that ends on an error (any reason but the end time) also shows its reason in
// status panel 1, the window's engine messages; so does a fault, whose window stays on.
class TransientEngine final : public EngineBase {
 public:
  TransientEngine(TVarDll& rec, circuit::Environment& env, StatusWindow& window,
                  TransientPorts& ports);

  // The whole run (TCalMesure's Execute). Never throws. message() is s1 as the run left
  // it (the reason of the end, caption-prefixed once the journal line has run).
  RunEnd execute() noexcept;

 private:
  bool run();
  bool prologue();
  bool allocateArrays();
  bool solveNewton();
  bool subdivide();
  void planPasses();
  bool updatePasses();
  bool applyUpdate(int32_t n);
  bool solveLinear();
  bool handOver();

  void fillBlock(int32_t iteration);
  enum class Reason { Error, Normal };
  // s1 := reason (an error also into panel 1); end-of-run routine; ends the run.
  bool report(std::u16string reason, Reason kind = Reason::Error);
  bool lockFailed(const char* call);
  void onFault(const std::u16string& text) override;

  TVarDll& rec_;
  StatusWindow& window_;
  TransientPorts& ports_;

  circuit::Circuit circuit_;
  TBlockPar BlkPar_{};
  bool Err_ = false;
  uint64_t hMutex_ = 0;
  int16_t Ok_ = 0;
  double iq_ = 0;
  int32_t MaxPt_ = 0;
  int32_t i5_ = 0;
  bool PtInter_ = false;
  int32_t b_ = 0;
  // The update passes' walk: the elements that have a branch, with its number; passEnd_
  // is why the walk stops early (an element or branch outside its list), or empty.
  struct PassStep {
    int32_t element;
    int32_t branch;
  };
  std::vector<PassStep> passes_;
  std::u16string passEnd_;
  // Where a pass stands: the step of the call in flight, and whether it holds the solver
  // lock. Members rather than locals of the pass, so that the guarded loop reaches them
  // through `this`, which stays in a register across the foreign calls.
  size_t passNext_ = 0;
  bool passHeld_ = false;
  SolverEntry newton_{api::kNewton}, funcCompo_{api::kFuncCompo}, calCirLin_{api::kCalCirLin};

  DynOwned<double> TV_, TVj_, AV_, AVj_, TX_, TP_, TP2_, TVp_, VTp_, VTp2_, VTi_;
  // One message buffer for every FuncCompo call of the run, cleared before each call.
  DynOwned<char16_t> Ano_;
};

}  // namespace kv
