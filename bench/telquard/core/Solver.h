// The solver functions of telquard.dll, portable; the DLL's exports only forward to them.
//
// State lives in the engine's arrays, branch n at index n (BranchStamp.h for orientation):
//   TP (Par)  branch voltage at the last accepted time   — history, saved by the engine
//   AV (Am)   branch current at the last accepted time   — history, saved; the meter reads it
//   TV (Vm)   branch voltage at the end of the sub-step  — written by every Newton
//   AVj (Aj)  branch current at the end of the sub-step  — not saved: written by every Newton
// Newton never writes TP or AV, so a point that the engine restores and subdivides starts
// again from its accepted history. The update passes then accept the sub-step's end:
//   FuncCompo op 5: the component answers code 3, TP[n] := TV[n];
//   FuncCompo op 6: the solver writes AV[n] := the end's current, and the code is 4.
// In the frequency domain Am/Aj receive the real and imaginary parts of the branch
// currents and Vm/Vj those of the branch voltages.
#pragma once

#include <cstdint>

#include "plugin/HostRecords.h"

namespace kv::bench::solver {

// Integrates the sub-step that ends at block->Dxt, of length block->T, from the accepted
// history (TP, AV) in steps of the solver's own (Solver.cpp tells how they are chosen),
// leaving its end in TV and AVj. Only a call with block->Ni = 1 integrates: a call with a
// larger Ni is the engine's retry of a sub-step that failed, and fails again at once.
// False when the end was reached (block->Err untouched); True, with block->Err := 1 and a
// message (Messages.h), when the block does not describe a circuit, the circuit is
// refused, a value leaves the meters' range, or Newton does not converge even in the
// shortest step.
bool newton(TBlockPar* block);

// One branch of an update pass (op 5 or 6, see above). False on success with the update
// code in *code and the pending messages in `text` (each followed by ";", at most
// capacity − 1 units, zero-terminated); True on failure with the reason in `text`.
bool funcCompo(TBlockPar* block, uint16_t op, int32_t element, double* const* currents, double* value,
               int32_t branch, char16_t* text, int32_t capacity, int16_t* code);

// Results of calCirLin.
enum : int32_t {
  kLinearOk = 0,
  kLinearBadCall = 1,         // no block, a block that does not describe a circuit, mode ≠ −1
  kLinearSingular = 2,        // singular even with the fallback shunts
  kLinearNoOperatingPoint = 3,  // the operating point of the nonlinear branches did not converge
  kLinearRefused = 4,         // a component refused its stamp
};
inline constexpr int kOperatingPointIterations = 200;

// Linear solve of the whole circuit (mode −1). At frequency 0 with block->T > 0, the time
// domain's linear mode: the circuit at block->Dxt after a step block->T, C and L as their
// companion models from the history, diodes linearised at their history; the result is
// accepted at once (TV = TP = the voltages, AV = AVj = the currents). Otherwise the small
// signal at `frequency` hertz (0 included: C open, L short) around the operating point,
// which is solved first when a branch is nonlinear.
int32_t calCirLin(TBlockPar* block, int32_t mode, double frequency);

// What the transient solver has done since the process started, over every run and
// thread: for the benchmark's steps and iterations per point.
struct WorkCounts {
  uint64_t calls = 0;       // Newton calls that integrated a sub-step
  uint64_t steps = 0;       // steps of its own it accepted
  uint64_t rejected = 0;    // steps it tried again shorter (truncation error, no convergence)
  uint64_t iterations = 0;  // Newton iterations (linear solves) of the transient steps
};
WorkCounts workCounts();

}  // namespace kv::bench::solver
