// Random circuits for the property and oracle tests (and the fuzz target's seeds): parts
// of one to three series elements, single-ended probes, inductors and (with defects) dependent
// coupling elements, on random nets.
#pragma once

#include <cstdint>

#include "FakeHost.h"

namespace kv::circuit::testing {

struct RandomOptions {
  int parts = 12;
  // Also: a part of the schematic apart from the meter, open or dangling terminals, links
  // naming no component, repeated element ranks, missing grounds and unknown partners,
  // links aimed at random terminals of the node rather than around it.
  bool defects = false;
};

struct RandomCircuit {
  Host host;
  int meter = 0;
};

// Without defects the circuit always assembles into one connected circuit: every terminal
// links to the next one on its net, the meter runs from the ground net to another net, and
// there are no dependent elements.
RandomCircuit randomCircuit(uint32_t seed, const RandomOptions& options);

}  // namespace kv::circuit::testing
