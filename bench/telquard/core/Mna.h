// Modified nodal analysis over the branches of a Network: node voltages 1 … l and one
// current unknown per Thevenin branch, solved with Eigen, real (time domain, operating
// point) or complex (small signal). A singular system is not given up at once: the
// unknown that the null space points at is named, a small shunt (1 nS from a floating
// node to ground, or 1 µΩ in series with a branch that closes a loop of voltage sources or
// inductors) is added, and the solve is repeated; every such fallback is reported.
// Portable.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "bench/telquard/core/Network.h"

namespace kv::bench::solver {

template <class S>
struct LinearBranch {
  uint8_t form = kNorton;
  S y{};    // Norton admittance or Thevenin impedance
  S src{};  // Norton current or Thevenin voltage
  std::vector<std::pair<int, S>> mutual;  // (other branch, coefficient) of a Thevenin branch
};

template <class S>
struct Solution {
  std::vector<S> v;  // branch voltages V(end 0) − V(end 1)
  std::vector<S> i;  // branch currents from end 0 to end 1
};

struct SolveReport {
  std::vector<std::u16string> fallbacks;  // what was added to make the system solvable
  std::u16string error;                   // why it could not be solved at all
};

inline constexpr double kFallbackShunt = 1e-9;   // siemens, floating node to ground
inline constexpr double kFallbackSeries = 1e-6;  // ohms, in a loop of sources or inductors

// Solves the network with the stamps given per branch (index = branch number).
template <class S>
bool solveLinear(const Network& net, const std::vector<LinearBranch<S>>& stamps, Solution<S>& out,
                 SolveReport& report);

extern template bool solveLinear<double>(const Network&, const std::vector<LinearBranch<double>>&,
                                         Solution<double>&, SolveReport&);
extern template bool solveLinear<std::complex<double>>(const Network&,
                                                       const std::vector<LinearBranch<std::complex<double>>>&,
                                                       Solution<std::complex<double>>&, SolveReport&);

}  // namespace kv::bench::solver
