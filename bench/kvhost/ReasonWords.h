// The words kvhost adds to a library's text when it gives the text as the reason of a
// failed run: what only the host knows, such as the size of what the assembly asked for.
// All of them are added here, in one place. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bench/netlist/Netlist.h"

namespace kv::host {

// The size of the circuit a meter measures, as the assembly will find it from the
// netlist: the elements joined to the meter through nodes (ground included) and
// couplings, their branches (elements whose two ends lie on different nodes) and the
// highest node number (the nodes other than ground that a branch ends on).
struct CircuitSize {
  int64_t branches = 0;
  int64_t highestNode = 0;
};
CircuitSize circuitSize(const netlist::Netlist& net, int meterElement);

// What kvhost knows of the run that the library's text cannot say.
struct HostFacts {
  const netlist::Netlist& net;
  int meterElement;                  // the run's meter, an index of net.elements
  std::u16string missingGround;  // the meter's "Miss at least ground" in the run's language
};

// `text` with kvhost's words after what they explain: a matrix of the host records that
// could not be allocated gets its size ("… (kvhost: TA is 20001 x 20001 doubles, 3.2 GB)"),
// a missing ground what lacks one, in the netlist's terms. Other texts come back
// unchanged.
std::u16string withHostWords(std::u16string_view text, const HostFacts& facts);
// The words for a matrix alone, from the circuit's size.
std::u16string withMatrixSize(std::u16string_view text, const CircuitSize& size);

}  // namespace kv::host
