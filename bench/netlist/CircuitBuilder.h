// Turns a parsed netlist into the host's component array in the records of
// bench/common/BenchComponents.h: one component per card, a ground component GND when
// node 0 or a coupling is used, and the nodes as terminal links (each terminal after the
// first on a node links to the previous one; each terminal on node 0 links to GND).
// Portable.
#pragma once

#include <string>
#include <vector>

#include "bench/netlist/Netlist.h"
#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"

namespace kv::netlist {

struct PlacedCircuit {
  DynOwned<AComposant> components;
  std::vector<std::string> names;  // per component: the card's name, "GND" for the ground
  std::vector<int> meters;         // component indexes of the meters, in file order
  int ground = -1;                 // component index of GND, −1 when none was needed
};

// False with `error` set when the circuit cannot be represented (more components than the
// host's 16-bit counts allow, no free rank left, an allocation failure).
bool buildComponents(const Netlist& net, PlacedCircuit& out, std::string& error);

// Name of a component as the host forms it: type name followed by the rank, e.g. "L12".
std::string hostName(const AComposant& c);

}  // namespace kv::netlist
