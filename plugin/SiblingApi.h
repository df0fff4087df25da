// Entry points of the other libraries as this library calls them, and of this library as
// they call it: the component-library exports and the functions of telquard.dll. One
// place for every signature, shared by the DLL, the bench and the tests. Portable: the
// Windows x64 convention is the only one on that platform, so plain function types serve.
#pragma once

#include <cstdint>

#include "plugin/HostRecords.h"

namespace kv::api {

// Component libraries.
using RInCompoFn = int32_t (*)(uint64_t app, AComposant* component, TabLibDll* const* tabDll,
                               double* const* parms);
using InitParCompoFn = uint8_t (*)(uint64_t app, uint16_t k, uint16_t* elementIndex,
                                   AComposant* const* components, RComposant* const* elements,
                                   TabLibDll* const* tabDll, uint16_t* rankCounter,
                                   double* const* parms, uint16_t language, double* values,
                                   uint8_t flag);
// Called by the solver only; the meaning of the four arguments is the solver's contract
// with the component libraries (bench/README.md).
using CalCompoFn = uint8_t (*)(uint16_t op, void* a, void* b, uint16_t n);

// telquard.dll.
using FloatToStrElcFn = void (*)(double value, char16_t* buffer, int32_t capacity);
using CycMatFn = uint8_t (*)(double** const* ta, int32_t branchesMinus1, int32_t nodesMinus1,
                             double** const* tc, int32_t loopsMinus1);
using MathLockFn = uint64_t (*)();
using NewtonFn = uint8_t (*)(TBlockPar* block);
using FuncCompoFn = uint8_t (*)(TBlockPar* block, uint16_t op, int32_t element,
                                double* const* currents, double* value, int32_t branch,
                                uint8_t flag, char16_t* text, int32_t capacity, int16_t* code);
using CalCirLinFn = int32_t (*)(TBlockPar* block, int32_t mode, double frequency);

// Names as exported.
inline constexpr const char* kRInCompo = "RInCompo";
inline constexpr const char* kInitParCompo = "InitParCompo";
inline constexpr const char* kCalCompo = "CalCompo";
inline constexpr const char* kFloatToStrElc = "FloatToStrElc";
inline constexpr const char* kCycMat = "CycMat";
inline constexpr const char* kMathLock = "MathLock";
inline constexpr const char* kNewton = "Newton";
inline constexpr const char* kFuncCompo = "FuncCompo";
inline constexpr const char* kCalCirLin = "CalCirLin";

}  // namespace kv::api
