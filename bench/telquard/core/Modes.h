// The natural frequencies of a circuit and the step they allow the trapezoidal rule.
//
// The trapezoidal rule keeps the amplitude of an undamped oscillation but lags its phase by
// (|s|·h)³/12 a step, which adds up over the periods a resonance rings for: a truncation-
// error bound per step, which the solver's step control also keeps, holds each step and
// not their sum (a series RLC drifted by 0.9 % of its swing over a screen at 500 µs a
// division, a tank of Q 160 driven near its resonance by 18 %). The phase error of a mode
// s over the time τ it is seen for is |s|³·h²·τ/12, so a step of at most
// √(12·ε / (|s|³·τ)) holds it to ε radians, τ being the lesser of a screen (twelve
// divisions, 360 points) and the mode's own decay time 1/σ; the same bound holds the
// shift of a driven resonance, whose response near its peak moves with Q times the
// relative shift (ω·h)²/12 of the resonance the rule sees. Portable.
#pragma once

#include <complex>
#include <string>
#include <vector>

#include "bench/telquard/core/Network.h"

namespace kv::bench::solver {

// The phase error in radians that the bound allows a mode over its life: a pure
// oscillation of amplitude A swings over 2·A, so this is 0.05 % of its peak-to-peak.
inline constexpr double kModePhaseTolerance = 1e-3;
// Circuits of more unknowns than this are not analysed (the dense eigenproblem grows with
// their cube): their steps are bounded by the truncation error alone.
inline constexpr int kModesMostUnknowns = 300;

// The natural frequencies s = −σ + jω (ω > 0 only, one of each conjugate pair) of the
// circuit with its sources at rest, from the small-signal stamps of its branches: C and L
// and their couplings give the part that goes with s, the rest the part that does not.
// With `nonlinear` branches the circuit is taken twice, those linearised off (at 0 V) and
// conducting (at 0.8 V), and the modes of both are given. Empty when the circuit has no C
// together with an L (then it cannot oscillate), has more than kModesMostUnknowns
// unknowns, or a stamp is refused.
std::vector<std::complex<double>> oscillatingModes(const Network& net, bool nonlinear);

// The longest step of the trapezoidal rule that keeps each of `modes` within
// kModePhaseTolerance over a screen of 360 points of `pointStep` (HUGE_VAL when there is
// none). A mode faster than a quarter of a point, which the points could not show, does
// not bound the step.
double modeStepBound(const std::vector<std::complex<double>>& modes, double pointStep);

}  // namespace kv::bench::solver
