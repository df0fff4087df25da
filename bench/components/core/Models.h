// The bench's circuit elements: how each component library writes its element into the
// element list (InitParCompo) and how it describes its branch to the solver (CalCompo,
// the contract of bench/telquard/core/BranchStamp.h). Portable: the component DLLs export
// these, and the native solver tests put them straight into TAdr.
//
// RDonne of each element (copied from the host record's values, BenchComponents.h):
//   R: [0] ohms.  C: [0] farads, [1] 1 if IC given, [2] initial voltage.
//   L: [0] henries, [1] 1 if IC given, [2] initial current.
//   V, I: RNumCompo = waveform (0 DC, 1 SIN, 2 PULSE); [0] DC, [1] AC magnitude,
//         [2] AC phase in degrees, [3 … 9] the waveform's parameters in netlist order,
//         0 where not given (SIN: VO VA FREQ TD THETA PHASE; PULSE: V1 V2 TD TR TF PW PER).
//   D: [0] IS, [1] N, [2] RS.   K: [0] coupling coefficient.
#pragma once

#include <cstdint>
#include <string>

#include "bench/telquard/core/BranchStamp.h"
#include "plugin/HostRecords.h"

namespace kv::bench::components {

enum class Kind { Ground, Resistor, Capacitor, Inductor, Voltage, Current, Diode, Coupling, Bravinel };

// The TabDll identifier of the library of `kind` (BenchComponents.h).
uint32_t typeOf(Kind kind);

// InitParCompo: writes the element of host component k at *elementIndex, giving it the
// next rank (*rankCounter + 1). False, with nothing written and the counter unchanged,
// when an array variable is nil, k or the element index is outside its array, the counter
// is already 65535, or the component's values cannot describe an element (NaN, a negative
// C or L, a non-positive IS or N, a negative RS, a coupling outside 0 … 1); `why` then
// says so, naming the component and the value ("C1: the capacitance -1E-6 F is negative").
bool initParCompo(Kind kind, uint16_t k, uint16_t* elementIndex, AComposant* const* components,
                  RComposant* const* elements, uint16_t* rankCounter, std::u16string* why = nullptr);

// CalCompo of `kind`: returns kStampFilled, kNoComputation or kStampRefused.
enum : uint8_t { kNoComputation = 0, kStampFilled = 1, kStampRefused = 2 };
uint8_t calCompo(Kind kind, uint16_t op, void* block, void* stamp, uint16_t branch);

// The same as plain entry points, one per kind, for TAdr in tests.
uint8_t resistorCalCompo(uint16_t op, void* a, void* b, uint16_t n);
uint8_t capacitorCalCompo(uint16_t op, void* a, void* b, uint16_t n);
uint8_t inductorCalCompo(uint16_t op, void* a, void* b, uint16_t n);
uint8_t voltageCalCompo(uint16_t op, void* a, void* b, uint16_t n);
uint8_t currentCalCompo(uint16_t op, void* a, void* b, uint16_t n);
uint8_t diodeCalCompo(uint16_t op, void* a, void* b, uint16_t n);
uint8_t passiveCalCompo(uint16_t op, void* a, void* b, uint16_t n);  // ground, K, bravinel

// Source value of a V or I element at time t (SPICE's SIN, PULSE and PWL; DC otherwise);
// `pointStep` stands for SPICE's TSTEP where PULSE leaves TR or TF out. A PWL's pairs
// are read from `pwl` (its component's values from PwlPoints on), 0 without them.
double sourceValue(const RComposant& e, double t, double pointStep, const double* pwl = nullptr);

// The first corner of a V or I element's waveform later than t (PULSE: the start and the
// ends of its rise, width and fall in each period; SIN: its delay; PWL: its times),
// HUGE_VAL when none.
double nextCorner(const RComposant& e, double t, double pointStep, const double* pwl = nullptr);

// Junction current and conductance of the diode equation (with SPICE's GMIN of 1e-12 S)
// at junction voltage vj, and the junction-voltage limiting of the Newton step.
struct DiodePoint {
  double id, gd;
};
DiodePoint diodeAt(double vj, double is, double n);
double limitJunction(double vNew, double vOld, double is, double n, bool& limited);
// The exponential and logarithm of the diode equation and its limiting: the standard
// library's unless the library sets others. The component DLLs take the C runtime's
// (msvcrt.dll), which the Object Pascal diode calls too, so that both agree to the bit.
struct JunctionMath {
  double (*exp)(double);
  double (*log)(double);
};
void setJunctionMath(JunctionMath math);
inline constexpr double kThermalVoltage = 1.380649e-23 * 300.15 / 1.602176634e-19;  // kT/q at 27 °C
inline constexpr double kGmin = 1e-12;

}  // namespace kv::bench::components
