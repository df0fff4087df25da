// The run of the frequency-response meter's engine: prologue, circuit assembly, per-run
// arrays, then 120 frequencies from 1 Hz upwards, each solved by one linear solve, the
// complex current of the meter's branch handed to the window as message 0x400; then its
// own end-of-run routine and journal line.
//
// Portable: the thread, the window, the solver library and the host are reached through
// SweepPorts, SweepWindow and the assembly's Environment, implemented over Win32 by the
// window's thread class and by scripted fakes in the native tests. Runs on the engine's
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "circuit/Assembly.h"
#include "engine/core/EngineBase.h"
#include "engine/core/SolverLock.h"
#include "freqmeter/TFVarDll.h"
#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"
#include "plugin/SiblingApi.h"

namespace kv {

inline constexpr int kSweepPoints = 120;

// Window-side primitives of the frequency-response window. Every call runs on the
// window's thread (the Windows side makes each a synchronous call into it); none may throw.
class SweepWindow {
 public:
  virtual ~SweepWindow() = default;
  // Power button AM: caption text 168, up, colour black.
  virtual void powerControlOff() = 0;
  virtual std::u16string caption() = 0;
  // Status panel 0.
  virtual void setPanel0(std::u16string_view text) = 0;
  virtual std::u16string panel0() = 0;
  // Status panel 1: the reason of a sweep that ended on an error.
  virtual void setPanel1(std::u16string_view text) = 0;
  virtual void defaultCursor() = 0;
  // The Lineaire check box is checked.
  virtual bool lineaire() = 0;
  // The engine has ended: PFCalMesure of the context record := nil, so that the window
  // never reaches an engine object that has released itself.
  virtual void engineEnded() = 0;
  // Today's date in the short date format; the time of day in the long time format.
  virtual std::u16string shortDate() = 0;
  virtual std::u16string longTime() = 0;
  // Sends a text to the host's main window (0x405, 0x404 with `kind`, 0x406).
  virtual void sendToHost(std::u16string_view text, int kind) = 0;
  // Localised text n in the interface language.
  virtual std::u16string text(uint16_t n) = 0;
};

// The engine's thread and its window's message. Engine thread only.
class SweepPorts : public SolverLock {
 public:
  virtual bool stopRequested() = 0;
  // Address of the Boolean stop flag, for the block's Termine field: set at once by the
  // window's power-off, also while a solver call runs.
  virtual uint64_t stopFlagAddress() = 0;
  // 0x400, synchronous. wParam: bit pattern of the real part (single precision) in the low
  // 32 bits, upper bits zero; lParam: that of the imaginary part, sign-extended.
  virtual void sendPoint(uint64_t wParam, int64_t lParam) = 0;
};

// One sweep. Construct with the window's context record and the ports, call execute()
// once. Parameter-vector elements the vector does not hold read as 0. A sweep that ends on
// an error, or on a fault (the window then stays on), shows its reason in status panel 1.
class SweepEngine final : public EngineBase {
 public:
  SweepEngine(TFVarDll& rec, circuit::Environment& env, SweepWindow& window, SweepPorts& ports);

  // The whole sweep (TFCalMesure's Execute); ends with window.engineEnded() on every path.
  // Never throws.
  RunEnd execute() noexcept;

  // Frequency of the current point, in hertz.
  double frequency() const { return T_; }

 private:
  bool run();
  bool prologue();
  bool allocateArrays();
  bool point(int32_t n);
  void fillBlock();

  enum class Reason { Error, Normal };
  bool report(std::u16string reason, Reason kind = Reason::Error);
  void onFault(const std::u16string& text) override;
  void endOfRun();
  void journalLine();

  TFVarDll& rec_;
  SweepWindow& window_;
  SweepPorts& ports_;

  circuit::Circuit circuit_;
  TBlockPar BlkPar_{};
  bool ActivJournal_ = false;
  bool auto_ = false;
  bool PtInter_ = false;
  bool Err_ = false;
  int32_t l_ = 0;
  int32_t b_ = 0;
  double T_ = 0;
  double VTa_ = 0;
  uint64_t hMutex_ = 0;
  SolverEntry calCirLin_{api::kCalCirLin};

  DynOwned<double> TV_, TVj_, AV_, AVj_, TX_, TXJ_, TP_, TP2_;
};

// The text that ends a sweep whose linear solve failed: names the function, the point
// (1 … 120), the solver's result and the frequency, e.g.
// "CalCirLin error 3 at point 17 (1.479E+01 Hz)".
std::u16string calCirLinFailure(int32_t result, int32_t point, double hertz);

}  // namespace kv
