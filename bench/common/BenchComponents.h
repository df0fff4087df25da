// How the bench represents circuit elements in the host's records: the component type
// identifiers of the bench's component libraries, and where the netlist reader puts each
// element's values so that the component libraries (and through them the solver) find
// them. The one place that the netlist reader, kvhost, the component libraries and the
// solver agree on. Portable.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/HostRecords.h"
#include "plugin/core/TextFields.h"

namespace kv::bench {

// Composant of each library's TabDll entry. A library writes its elements with its own
// identifier (so the assembly finds its CalCompo), except the ground library, whose single
// element is the ground reference kMeterElementId / RNumCompo 0.
enum : uint32_t {
  kGroundType = 0x2E800001u,      // ground.dll, type name "GND", one terminal
  kResistorType = 0x2E800010u,    // resistor.dll, "R"
  kCapacitorType = 0x2E800011u,   // capacitor.dll, "C"
  kInductorType = 0x2E800012u,    // inductor.dll, "L"
  kVoltageType = 0x2E800013u,     // vsource.dll, "V"
  kCurrentType = 0x2E800014u,     // isource.dll, "I"
  kDiodeType = 0x2E800015u,       // diode.dll, "D"
  kCouplingType = 0x2E800016u,    // coupling.dll, "K"
  kBravinelType = 0x2E800020u,    // bravinel.dll: owns a parameter block, places nothing
  kMeterType = kMeterElementId,   // Kavorel.dll, "Ins": meters are host components of this type
};

// Values of a placed component travel in the host record's ADonDll field (the host's own,
// unused by Kavorel.dll), read as 40 doubles. Index per kind:
namespace value {
inline constexpr int kCount = 40;
// R: [0] ohms. C: [0] farads, [1] 1 if IC= given, [2] initial voltage.
// L: [0] henries, [1] 1 if IC= given, [2] initial current.
inline constexpr int Main = 0;
inline constexpr int HasIc = 1;
inline constexpr int Ic = 2;
// V and I sources: [0] DC value, [1] AC magnitude, [2] AC phase in degrees, [3] waveform,
// [4 …] waveform parameters in netlist order (SIN: VO VA FREQ TD THETA PHASE;
// PULSE: V1 V2 TD TR TF PW PER), [15] number of waveform parameters given; PWL: its
// time-value pairs from [16] on (at most kMostPwlPairs), [15] their count of values.
inline constexpr int Dc = 0;
inline constexpr int AcMag = 1;
inline constexpr int AcPhase = 2;
inline constexpr int Wave = 3;
inline constexpr int WaveParams = 4;
inline constexpr int WaveParamCount = 15;
inline constexpr int PwlPoints = 16;
inline constexpr int kMostPwlPairs = (kCount - PwlPoints) / 2;
enum Waveform : int { kDcWave = 0, kSinWave = 1, kPulseWave = 2, kPwlWave = 3 };
// D: [0] IS, [1] N, [2] RS (ngspice defaults 1e-14, 1, 0).
inline constexpr int DiodeIs = 0;
inline constexpr int DiodeN = 1;
inline constexpr int DiodeRs = 2;
// K: [0] coupling coefficient. The K component's ADonne slot 1 names the second inductor
// (its dependent element's partner, e.g. "L12"), slot 2 the first one. Its two terminals
// are wired to the ground node, so that it belongs to the circuit without being a branch.
inline constexpr int Coupling = 0;
inline constexpr int FirstInductorSlot = 2;
}  // namespace value

// The netlist's own names, so that messages speak of "R3" and node "out" rather than of
// element and node numbers: ADonne slot 3 holds the element's name, slots 4 and 5 the
// names of the nodes on its terminals 0 and 1 (each cut to 16 characters). A component
// placed otherwise leaves them empty, and messages fall back to the host's name.
namespace name {
inline constexpr int ElementSlot = 3;
inline constexpr int FirstNodeSlot = 4;
}  // namespace name

// The element's name for messages: the netlist's, else the host's type name and rank.
inline std::u16string displayName(const AComposant& c) {
  std::u16string n = fieldText(c.ADonne[name::ElementSlot], kSlotUnits);
  if (!n.empty()) return n;
  return fieldText(c.RTypCompo, kTypeNameUnits) + decimal(c.RangCompo);
}

// The name of the node on terminal t of the component, empty when none was given.
inline std::u16string nodeName(const AComposant& c, int t) {
  if (t < 0 || t > 1) return {};
  return fieldText(c.ADonne[name::FirstNodeSlot + t], kSlotUnits);
}

inline double* values(AComposant& c) { return reinterpret_cast<double*>(c.ADonDll); }
inline const double* values(const AComposant& c) { return reinterpret_cast<const double*>(c.ADonDll); }
static_assert(sizeof(AComposant::ADonDll) == value::kCount * sizeof(double));

}  // namespace kv::bench
