// The contract between the solver (telquard.dll) and the components' CalCompo.
//
// The solver calls CalCompo(op, block, stamp, n) of the library of every branch n through
// TAdr of the parameter block: `block` is a TBlockPar* describing the engine's circuit,
// `stamp` a BranchStamp of the solver, `n` the branch number. The component reads its
// element's values (RDonne) and the history of its branch from the block's Par (branch
// voltages) and Am (branch currents) at the start of the step, and describes the branch in
// the stamp; the solver assembles and solves the circuit. Within one engine point the
// solver takes steps of its own: it then hands the components a copy of the engine's block
// whose Par and Am are the solver's arrays holding the state at the start of that step.
//
// Branch orientation: the branch runs from end 0 to end 1 of its element (as TA: −1 on the
// node of end 0, +1 on the node of end 1). The branch voltage v is V(end 0) − V(end 1) and
// the branch current i flows from end 0 through the element to end 1 (passive sign), so a
// voltage source's current is SPICE's i(V) and a meter's current flows from terminal 0 to 1.
//
// CalCompo returns 1 when it filled the stamp, 0 for "no computation" (the meter, and any
// op a component does not handle): the solver then treats the branch as the series
// resistance in RDonne[0] of its element (a short circuit when that value is not above 0).
// Portable: included by the solver core, the component libraries and the tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "plugin/HostRecords.h"

namespace kv::bench {

enum StampOp : uint16_t {
  kOpTransient = 1,  // companion model at time `time` after a step `step`, linearised at (v, i)
  kOpDc = 2,         // operating point: C open, L short, sources at their DC value
  kOpAc = 3,         // small signal at `frequency`, linearised at the operating point (v, i)
  kOpLimit = 4,      // nonlinear branches: turn the solved (vNew, iNew) into the next iterate
  kOpAccept = 5,     // update passes after a converged sub-step: the answer is an update code
  kOpCommit = 6,
  kOpBreakpoint = 7,  // sources: the first corner of the waveform after `time`, in `breakpoint`
};

enum StampForm : uint8_t {
  kNorton = 0,    // i = y·v + src          (y in yRe/yIm, src in srcRe/srcIm)
  kThevenin = 1,  // v = z·i + Σ m·i_other + src  (z in yRe/yIm): gives the branch a current unknown
};

// Update codes of the engine's update passes, as the component answers them in `code`.
enum UpdateCode : int16_t {
  kAmFromVm = 1,   // AV[n] := TV[n]
  kParFromAm = 2,  // TP[n] := AV[n]
  kParFromVm = 3,  // TP[n] := TV[n]
  kNoUpdate = 4,
};

struct Mutual {
  int32_t branch;   // the other branch, whose current enters this branch's equation
  double re, im;    // its coefficient (ohms)
};

struct BranchStamp {
  uint32_t size = sizeof(BranchStamp);  // checked by the component
  int32_t element = -1;                 // index in PR of the branch's element
  // Inputs.
  double time = 0;        // kOpTransient: simulated time at the end of the step
  double step = 0;        // kOpTransient: step length; kOpTransient with step 0 is refused
  double pointStep = 0;   // kOpTransient: length of the engine's point (T·iB), SPICE's TSTEP
  double frequency = 0;   // kOpAc, hertz
  double v = 0, i = 0;    // the present iterate, or the operating point for kOpAc
  double vNew = 0, iNew = 0;  // kOpLimit: the values the linear solve gave
  uint8_t firstStep = 0;  // kOpTransient: the step starts at t = 0 (initial conditions)
  uint8_t backwardEuler = 0;  // kOpTransient: integrate this step by backward Euler, not trapezoidal
  // Outputs.
  uint8_t form = kNorton;
  uint8_t nonlinear = 0;  // kOpTransient, kOpDc: the stamp depends on (v, i)
  uint8_t limited = 0;    // kOpLimit: the step was limited (not converged yet)
  uint8_t reactive = 0;   // kOpTransient: the stamp depends on the step and the history (C, L)
  // kOpTransient: the stamp depends on none of the inputs (time, step, pointStep, firstStep,
  // backwardEuler, the history, the iterate), only on the element's values, which are fixed
  // for a run: a resistor, a DC source. The solver may then keep it instead of asking again
  // at every step, for as long as the circuit, the run and the engine's step length stay.
  uint8_t constant = 0;
  double yRe = 0, yIm = 0;
  double srcRe = 0, srcIm = 0;
  // Thevenin form: the mutual terms. The solver lends room for `mutualRoom` of them at
  // `mutual`; the component writes the first mutualRoom and sets mutualCount to the number
  // it has. When that is more than the room, the solver lends more and asks again, so that
  // no term is ever left out, however many couplings an inductor has.
  int32_t mutualCount = 0;
  int32_t mutualRoom = 0;
  Mutual* mutual = nullptr;
  int16_t code = kNoUpdate;  // kOpAccept, kOpCommit
  double breakpoint = HUGE_VAL;  // kOpBreakpoint: later than `time`; HUGE_VAL when none
  // The circuit the stamp is asked for: one number for as long as the element list and the
  // run stay the same (a new one at a run's start, and for every linear solve), so that a
  // component may keep what it derives from the element list (an inductor its couplings)
  // under it rather than search the list at every stamp. 0: not known.
  uint64_t circuit = 0;
};

// The layout is a contract with libraries in other languages (the Pascal components).
static_assert(sizeof(Mutual) == 24);
static_assert(sizeof(BranchStamp) == 152);
static_assert(offsetof(BranchStamp, mutualCount) == 112 && offsetof(BranchStamp, mutualRoom) == 116 &&
              offsetof(BranchStamp, mutual) == 120 && offsetof(BranchStamp, code) == 128 &&
              offsetof(BranchStamp, breakpoint) == 136 && offsetof(BranchStamp, circuit) == 144);

}  // namespace kv::bench
