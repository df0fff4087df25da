// What the exports write into the host's records: the component's geometry, a freshly
// placed component, and the meter's element of the assembled circuit. Portable.
#pragma once

#include <cstdint>

#include "plugin/HostRecords.h"

namespace kv {

inline constexpr uint16_t kPlacedFlags = 128;    // RInterdit after InitFlag and MakeCompo
inline constexpr uint16_t kOpeningFlags = 0x39;  // added to RInterdit when a window opens
inline constexpr double kMeterResistance = 0.01; // ohms: the meter's branch for the solver

// BX, BY, RNbBorn and the two terminal points; the flag byte of both terminals cleared.
// The link fields of the terminals are the host's and stay as they are.
void writeGeometry(AComposant& c);

// Geometry, type name "Ins" (rest of the field 0) and RInterdit 128.
void markPlaced(AComposant& c);

// RDonne cleared, then the meter's element with owner k and rank `rank`. Fields the
// element does not define (links, branch number, reserved bytes) keep their values.
void writeMeterElement(RComposant& e, uint16_t k, uint16_t rank);

}  // namespace kv
