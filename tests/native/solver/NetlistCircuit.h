// A circuit read from a netlist, placed by the bench's netlist reader and assembled by
// the real circuit assembly for its first meter, with the bench's component models
// standing in for their libraries; the result is a TestCircuit that the solver tests and
// tools step like the engines. Shared by the solver tests and the accuracy tool.
#pragma once

#include <memory>
#include <string>

#include "TestCircuit.h"
#include "bench/netlist/CircuitBuilder.h"
#include "circuit/Assembly.h"
#include "plugin/DynArray.h"

namespace kv::test {

class BenchEnvironment;

// Reads, places and assembles a netlist for its first meter, as an engine would. Throws
// std::runtime_error with the reader's or the assembly's reason.
struct Assembled {
  explicit Assembled(const char* text);
  ~Assembled();
  std::unique_ptr<BenchEnvironment> env;
  netlist::PlacedCircuit placed;
  circuit::Circuit circuit;
  DynOwned<double> parms;
  TestCircuit c;
  int meterBranch = -1;
};

}  // namespace kv::test
