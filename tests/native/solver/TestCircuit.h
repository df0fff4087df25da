// Small circuits for the solver tests, laid out as the circuit assembly leaves them: host
// components whose elements the bench's own InitParCompo writes, node records, branch
// numbers, the incidence matrix, TAdr with the components' CalCompo, and the engine's
// per-branch arrays in a parameter block. Plus a test-only driver of the transient
// engine's point loop (Newton iterations, subdivision with save and restore, the two
// update passes) and of the frequency engine's solve.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/components/core/Models.h"
#include "circuit/Assembly.h"
#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"

namespace kv::test {

using bench::components::Kind;

class TestCircuit {
 public:
  // A component of `kind` from node a to node b (0 = ground) with its host values in the
  // order of BenchComponents.h. Returns its element index.
  int add(Kind kind, int a, int b, std::initializer_list<double> values);
  // The meter: Kavorel's element, 0.01 Ω, whose CalCompo answers "no computation".
  int addMeter(int a, int b);
  // K between two inductors given by element index.
  int couple(int first, int second, double k);
  // Sets up Gest, branches, TA, TAdr, the arrays and the block. Call once, after the adds.
  void finish();
  // Or takes what the circuit assembly left (PR, Gest, TAdr; TA stays in `assembled`,
  // which must outlive this circuit) and sets up the arrays and the block.
  void adopt(circuit::Circuit& assembled, DynOwned<AComposant>&& components);

  int branchOf(int element) const { return PR[element].Indice; }
  int branches() const { return b_; }

  TBlockPar block{};
  DynOwned<AComposant> PA;
  DynOwned<RComposant> PR;
  DynOwned<TGest> Gest;
  DynOwned<uint64_t> TAdr;
  DynMatrix TA;
  DynOwned<double> TV, TVj, AV, AVj, TP, TP2;

 private:
  struct Part {
    Kind kind;
    bool meter;
    int a, b;
    std::vector<double> values;
    int first = -1, second = -1;  // K
    double k = 0;
  };
  void setUpBlock(uint64_t ta);
  std::vector<Part> parts_;
  int b_ = 0;
  int l_ = 0;
};

struct RunSettings {
  double dt = 1e-3;       // time per division; a point is dt / 30
  int points = 30;
  int ni = 50;            // Newton calls allowed per sub-step
  int maxSubSteps = 64;
  bool linear = false;    // solve every point with CalCirLin at 0 Hz
  // Called before each sub-step's iterations: true makes that attempt fail (after a few
  // iterations have dirtied the iterate), as if Newton had not converged.
  std::function<bool(int point, int iB)> forceFailure;
  // Called at the top of every point: may scribble over arrays the engine does not save.
  std::function<void(TestCircuit&)> beforePoint;
};

struct RunResult {
  std::vector<double> time;     // of each point
  std::vector<double> current;  // AV of the watched branch after each point
  std::vector<std::u16string> messages;
  int subdivisions = 0;
  std::string failure;          // empty when the run reached its end
};

// Runs the transient engine's point loop and records AV[branch] after every point.
RunResult runTransient(TestCircuit& c, int branch, const RunSettings& s);

// One solve of the frequency engine: arrays zeroed, block filled, CalCirLin(−1, f).
struct AcPoint {
  int32_t result;
  double re, im;
};
AcPoint solveAc(TestCircuit& c, int branch, double frequency);

// The messages the next FuncCompo call hands over (a commit pass of branch 0 after a
// converged Newton, or just the pending ones).
std::u16string pendingMessages(TestCircuit& c);

}  // namespace kv::test
