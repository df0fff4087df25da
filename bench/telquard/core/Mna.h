// Modified nodal analysis over the branches of a Network: node voltages 1 … l and one
// current unknown per Thevenin branch, assembled sparse and factored with the circuit-matrix
// LU of SparseLu.h, real (time domain, operating point) or complex (small signal). The
// pattern of the matrix, with the place of every branch's entries in it, and the ordering
// and pivot sequence of the LU are kept per thread and reused while the circuit stays the
// same (from step to step and point to point): a solve then only scatters the new values
// and, when they differ from those of a factorisation it keeps, refactors numerically
// along the kept pivot sequence (pivoting afresh when the values no longer suit it).
//
// A circuit whose equations have no unique solution is refused with a reason that names
// the netlist's elements and nodes: a loop of voltage sources (or of branches that are
// short circuits at the frequency solved, such as inductors at 0 Hz), a cut set of current
// sources (or of branches open at that frequency, such as capacitors at 0 Hz), a group of
// nodes without any path to ground. A solution that is not finite, or beyond the single
// precision in which the meters hand their values over, is refused too. Portable.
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
  std::vector<std::u16string> warnings;  // what was left out, the solve went on
  std::u16string error;                  // why it could not be solved at all
};

// The largest magnitude a solved voltage or current may have: the meters hand their
// values over in single precision.
inline constexpr double kLargestValue = 3.4028234663852886e38;

// Solves the network with the stamps given per branch (index = branch number).
template <class S>
bool solveLinear(const Network& net, const std::vector<LinearBranch<S>>& stamps, Solution<S>& out,
                 SolveReport& report);

// Conductances from nodes to ground that a solve adds to what the branches stamp: the
// operating point's ties of the nodes that have no DC path to ground (SPICE's way with
// them), which the structural checks then count as tied.
struct GroundTies {
  std::vector<int> nodes;  // node numbers, 1 … l
  double siemens = 0;
};

// Which dense/sparse path solves: the sparse LU by default; the dense full-pivoting LU is
// kept for the property test that compares the two.
enum class Factoring { Sparse, Dense };
template <class S>
bool solveLinear(const Network& net, const std::vector<LinearBranch<S>>& stamps, Solution<S>& out,
                 SolveReport& report, Factoring how, const GroundTies* ties = nullptr);

extern template bool solveLinear<double>(const Network&, const std::vector<LinearBranch<double>>&,
                                         Solution<double>&, SolveReport&);
extern template bool solveLinear<std::complex<double>>(const Network&,
                                                       const std::vector<LinearBranch<std::complex<double>>>&,
                                                       Solution<std::complex<double>>&, SolveReport&);
extern template bool solveLinear<double>(const Network&, const std::vector<LinearBranch<double>>&,
                                         Solution<double>&, SolveReport&, Factoring, const GroundTies*);
extern template bool solveLinear<std::complex<double>>(const Network&,
                                                       const std::vector<LinearBranch<std::complex<double>>>&,
                                                       Solution<std::complex<double>>&, SolveReport&, Factoring,
                                                       const GroundTies*);

// A group of nodes that no branch ties to ground with an admittance, an impedance or a
// fixed voltage (only open circuits and current sources reach it), with the branches that
// cut it off and the current those drive into it (their sources, in amperes).
struct FloatingGroup {
  std::vector<int> nodes;
  std::vector<int> cut;
  double inflow = 0;
};
std::vector<FloatingGroup> floatingGroups(const Network& net, const std::vector<LinearBranch<double>>& stamps);
// "node a", "node a and node b": the names of a group's nodes, and of its cut branches.
std::u16string nodeList(const Network& net, const std::vector<int>& nodes);
std::u16string branchList(const Network& net, const std::vector<int>& branches);

}  // namespace kv::bench::solver
