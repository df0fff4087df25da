// The scripted solver library of the engine suite: what a test tells it and what it
// records. One source builds several variants (each lacking one solver function); every
// variant also serves as the component library of the scripted component type, so that a
// test table can name one module for both.
#pragma once

#include <cstdint>

namespace tscript {

// Identifier of the scripted component type (its host records, its TabDll entry and its
// single element).
inline constexpr uint32_t kScriptedType = 1234;

inline constexpr int kMaxListed = 16;
inline constexpr int kMessageUnits = 64;

struct Config {
  // Newton calls (numbered from 1 in the run) that do not converge.
  int32_t newtonFails[kMaxListed] = {};
  int32_t newtonFailCount = 0;
  // The branch currents written by a converged Newton call or a successful CalCirLin:
  // every element of Am := currentPerSecond × the block's Dxt.
  double currentPerSecond = 1.0;
  // Update codes of the scripted element in the two passes (other elements answer 3, 4).
  int16_t code5 = 3;
  int16_t code6 = 4;
  // FuncCompo fails (returns True) for the scripted element in this pass (5 or 6; 0: never).
  uint16_t failPass = 0;
  // Text left in the message buffer by the scripted element's second-pass call.
  char16_t message[kMessageUnits] = {};
  // Result of CalCirLin.
  int32_t calCirLinResult = 0;
  // At this Newton call (0: none) the solver clicks `clickButton` (a window of the
  // suite's thread) with a synchronous button-down and button-up, as a user would.
  int32_t clickAtNewton = 0;
  void* clickButton = nullptr;
  // A structured exception raised inside `faultIn` (0: none) at its `faultAtCall`-th call
  // of the configuration. CalCompo faults are reached as the real solver reaches them: the
  // scripted Newton calls every branch's CalCompo from the block's TAdr, the scripted
  // element's (this module's) faults.
  uint8_t faultIn = 0;  // an Fn
  uint8_t faultKind = 0;  // a FaultKind
  int32_t faultAtCall = 1;
  // A slow solve: the `stallAtCall`-th call of `stallIn` (an Fn; 0: none) waits until the
  // stop flag is set (10 s at most), then `stallMs` more before it returns, as the rest
  // of a long solve would.
  uint8_t stallIn = 0;
  int32_t stallAtCall = 1;
  int32_t stallMs = 0;
};

enum class Fn : uint8_t { Newton = 1, FuncCompo, CalCirLin, CycMat, CalCompo, RInCompo, InitParCompo, FloatToStrElc };
inline constexpr int kFunctions = 9;

enum class FaultKind : uint8_t {
  AccessViolation = 1,  // a write to address 16: 0xC0000005
  Delphi,               // RaiseException(0x0EEDFADE, non-continuable), as a host-built library raises
  IntegerDivide,        // a division by zero: 0xC0000094
  Pascal,               // RaiseException(0xE0465043, non-continuable), as Free Pascal's runtime raises
  Cxx,                  // a C++ exception of this toolchain (std::runtime_error "scripted throw")
};

struct Entry {
  Fn fn;
  uint8_t termine;    // the stop flag read through the block's Termine
  uint16_t op;        // FuncCompo's pass
  int32_t call;       // number of this call among the calls of its function
  int32_t Ni;
  int32_t iB;
  double T;
  double Dxt;
  int32_t element;    // FuncCompo's element and branch
  int32_t branch;
  uint32_t thread;    // calling thread
  uint8_t termineAtEnd;  // the stop flag read again as the call returns
};

// Exported by every variant.
using ConfigureFn = void (*)(const Config* config);     // also clears the log
using LogFn = int32_t (*)(Entry* out, int32_t capacity);  // entries in call order
using OverlapsFn = int32_t (*)();  // solver calls that began while another was inside
using CallsFn = int32_t (*)(uint8_t fn);  // calls of fn since the last configuration

}  // namespace tscript
