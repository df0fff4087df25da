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

#include "circuit/Assembly.h"
#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"
#include "timemeter/TVarDll.h"
#include "timemeter/core/EngineStatus.h"
#include "timemeter/core/SolverLock.h"

namespace kv {

// The engine's thread and its window's messages. Engine thread only; none may throw
// (a fake that throws is caught, but a real adaptor has no reason to).
class TransientPorts : public SolverLock {
 public:
  // Terminate has been called.
  virtual bool stopRequested() = 0;
  // Address of the Boolean stop flag that the solver and the components may read through
  // the block's Termine field.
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

// How a run ended, for the thread's owner and the tests.
enum class RunEnd {
  Reported,         // the end-of-run routine ran: the window is off
  Stopped,          // a stop request seen where the run ends silently (window already off)
  Aborted,          // the assembly ended the run without the end-of-run routine
  MissingFunction,  // a solver function was missing: its text went to the host, window on
  Fault,            // an exception left a solver or window call: lock released, text sent
};

// Localised texts of the engine.
namespace txt {
inline constexpr uint16_t PointsReached = 104;  // "Number of points reached"
inline constexpr uint16_t CalCompoError = 106;  // "CalCompo error"
inline constexpr uint16_t ReturnOkError = 107;  // "Return Ok error:"
inline constexpr uint16_t TimeReached = 145;    // "Time reached"
inline constexpr uint16_t StandardEnd = 224;    // "Standard end"
}  // namespace txt

// ⌈x⌉ as a 32-bit signed integer, saturated at the type's bounds; 0 for NaN.
int32_t ceilInt32(double x);

// One run. Construct with the window's context record and the ports, call execute() once.
// The parameter vector is read through rec.Parms at every use; an element the vector does
// not hold reads as 0 (journal off, factor 0, no iterations, no sub-division).
class TransientEngine {
 public:
  TransientEngine(TVarDll& rec, circuit::Environment& env, StatusWindow& window,
                  TransientPorts& ports);
  TransientEngine(const TransientEngine&) = delete;
  TransientEngine& operator=(const TransientEngine&) = delete;

  // The whole run (TCalMesure's Execute). Never throws.
  RunEnd execute() noexcept;

  // The current message s1 as the run left it (the reason of the end, caption-prefixed
  // once the journal line has run).
  const std::u16string& message() const { return s1_; }

 private:
  bool run();
  bool prologue();
  bool allocateArrays();
  bool solveNewton();
  bool subdivide();
  bool updatePasses();
  bool solveLinear();
  bool handOver();

  double param(int i) const;
  void fillBlock(int32_t iteration);
  bool report(std::u16string reason);  // s1 := reason; end-of-run routine; ends the run
  bool finish(RunEnd end);
  bool missing(const char16_t* text);
  bool lockFailed(const char* call);
  bool fault(const char* call, const char* what);
  void* solver(const char* name);

  TVarDll& rec_;
  circuit::Environment& env_;
  StatusWindow& window_;
  TransientPorts& ports_;

  circuit::Circuit circuit_;
  TBlockPar BlkPar_{};
  bool Err_ = false;
  std::u16string s1_;
  uint64_t hMutex_ = 0;
  int16_t Ok_ = 0;
  double iq_ = 0;
  int32_t MaxPt_ = 0;
  int32_t i5_ = 0;
  bool PtInter_ = false;
  int32_t b_ = 0;
  RunEnd end_ = RunEnd::Reported;

  DynOwned<double> TV_, TVj_, AV_, AVj_, TX_, TP_, TP2_, TVp_, VTp_, VTp2_, VTi_;
  // One message buffer for every FuncCompo call of the run, cleared before each call.
  DynOwned<char16_t> Ano_;
};

}  // namespace kv
