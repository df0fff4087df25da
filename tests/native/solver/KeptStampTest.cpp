// Tests what the solver keeps from call to call to save work, and when it must not: the
// stamps that a component gives as constant (BranchStamp::constant), kept from step to
// step, and the update passes that follow a successful Newton call, which FuncCompo takes
// without checking the circuit again.
#include <gtest/gtest.h>

#include <cmath>

#include "TestCircuit.h"
#include "bench/telquard/core/Solver.h"

namespace kv::test {
namespace {

using bench::BranchStamp;
using bench::solver::funcCompo;
using bench::solver::newton;

// A resistor whose resistance the test sets (not the element's), that calls itself
// constant and counts the transient stamps asked of it.
double gOhms = 1000;
int gAsked = 0;
uint8_t countedResistor(uint16_t op, void* block, void* stamp, uint16_t n) {
  const uint8_t r = bench::components::resistorCalCompo(op, block, stamp, n);
  auto* s = static_cast<BranchStamp*>(stamp);
  if (op == bench::kOpTransient && r == 1) {
    ++gAsked;
    s->yRe = 1 / gOhms;
    EXPECT_EQ(s->constant, 1) << "a resistor says that its stamp is constant";
  }
  return r;
}

// The bench's resistor, counting its calls and its transient stamps: swapped in for
// another entry point.
int gSwappedCalls = 0, gSwappedStamps = 0;
uint8_t swappedResistor(uint16_t op, void* block, void* stamp, uint16_t n) {
  ++gSwappedCalls;
  if (op == bench::kOpTransient) ++gSwappedStamps;
  return bench::components::resistorCalCompo(op, block, stamp, n);
}

// V DC 5 V — the counted resistor — C 1 µF — meter: τ = 1 ms with gOhms = 1 kΩ.
struct CountedRc {
  TestCircuit c;
  int meter, resistor;  // the meter's element, the resistor's branch
  CountedRc() {
    c.add(Kind::Voltage, 1, 0, {5, 0, 0, 0});
    const int r = c.add(Kind::Resistor, 1, 2, {1000});
    c.add(Kind::Capacitor, 3, 0, {1e-6, 0, 0});
    meter = c.addMeter(2, 3);
    c.finish();
    resistor = c.branchOf(r);
    c.TAdr[resistor] = reinterpret_cast<uintptr_t>(&countedResistor);
  }
};

double rcCurrent(double ohms, double t) { return 5 / (ohms + 0.01) * std::exp(-t / ((ohms + 0.01) * 1e-6)); }

// Tests that a constant stamp is asked for once and kept while the circuit, the run and
// the engine's step stay, and asked for again when a new run starts (which may come with
// other values at the same addresses) and when the engine subdivides a point (another
// step length): each run follows its own resistance.
TEST(KeptStamps, KeptWithinARunAskedAgainForANewRunAndAStep) {
  CountedRc rc;
  RunSettings s;
  s.dt = 1e-3;
  s.points = 60;
  gOhms = 1000;
  gAsked = 0;
  const RunResult first = runTransient(rc.c, rc.c.branchOf(rc.meter), s);
  ASSERT_EQ(first.failure, "");
  EXPECT_LE(gAsked, 2) << "kept over the run's many steps";
  EXPECT_NEAR(first.current[30], rcCurrent(1000, first.time[30]), 1e-3 * rcCurrent(1000, 0));

  // A new run of the same circuit, at the same addresses, with another resistance.
  for (DynOwned<double>* a : {&rc.c.TV, &rc.c.TVj, &rc.c.AV, &rc.c.AVj, &rc.c.TP}) a->fill(0.0);
  gOhms = 500;
  gAsked = 0;
  const RunResult second = runTransient(rc.c, rc.c.branchOf(rc.meter), s);
  ASSERT_EQ(second.failure, "");
  EXPECT_GE(gAsked, 1);
  EXPECT_NEAR(second.current[0], rcCurrent(500, second.time[0]), 2e-3 * rcCurrent(500, 0));
  EXPECT_NEAR(second.current[30], rcCurrent(500, second.time[30]), 1e-3 * rcCurrent(500, 0));

  // The branch's entry point changed within a run (same arrays, same run): the new one
  // is asked.
  for (DynOwned<double>* a : {&rc.c.TV, &rc.c.TVj, &rc.c.AV, &rc.c.AVj, &rc.c.TP}) a->fill(0.0);
  gOhms = 1000;
  gSwappedStamps = 0;
  int point = 0;
  const uintptr_t counted = rc.c.TAdr[rc.resistor];
  s.beforePoint = [&](TestCircuit& c) {
    if (++point == 20) c.TAdr[rc.resistor] = reinterpret_cast<uintptr_t>(&swappedResistor);
  };
  ASSERT_EQ(runTransient(rc.c, rc.c.branchOf(rc.meter), s).failure, "");
  EXPECT_GE(gSwappedStamps, 1);
  rc.c.TAdr[rc.resistor] = counted;
  s.beforePoint = nullptr;

  // Point 10 subdivided: its sub-steps have half the engine's step, then the whole
  // points come back.
  for (DynOwned<double>* a : {&rc.c.TV, &rc.c.TVj, &rc.c.AV, &rc.c.AVj, &rc.c.TP}) a->fill(0.0);
  gOhms = 1000;
  int askedBefore = -1, askedAfter = -1;
  s.forceFailure = [&](int point, int iB) {
    if (point == 10 && iB == 1) askedBefore = gAsked;
    if (point == 11 && iB == 1 && askedAfter < 0) askedAfter = gAsked;
    return point == 10 && iB == 1;
  };
  gAsked = 0;
  const RunResult third = runTransient(rc.c, rc.c.branchOf(rc.meter), s);
  ASSERT_EQ(third.failure, "");
  EXPECT_EQ(third.subdivisions, 1);
  EXPECT_GE(askedAfter - askedBefore, 1) << "the sub-steps of another length ask again";
  EXPECT_GT(gAsked, askedAfter) << "and so do the whole points after them";
  EXPECT_NEAR(third.current[30], rcCurrent(1000, third.time[30]), 1e-3 * rcCurrent(1000, 0));
}

// A 1 kΩ conductance in parallel with a current of 1 mA per ms, written as a component
// that knows nothing of BranchStamp::constant and never touches it.
uint8_t rampingLoad(uint16_t op, void* block, void* stamp, uint16_t n) {
  auto* s = static_cast<BranchStamp*>(stamp);
  if (op != bench::kOpTransient) return bench::components::resistorCalCompo(op, block, stamp, n);
  s->form = bench::kNorton;
  s->yRe = 1e-3;
  s->srcRe = s->time;  // amperes: 1 A per s
  return 1;
}

// Tests that a stamp kept for one circuit is never taken for another solved on the same
// thread: the load of the meter is a resistor (constant) in the first circuit and, on
// the same branch, the ramping load in the second, whose current must follow its ramp.
TEST(KeptStamps, NotTakenForAnotherCircuit) {
  auto build = [](TestCircuit& c, int& meter) {
    c.add(Kind::Voltage, 1, 0, {5, 0, 0, 0});
    c.add(Kind::Resistor, 1, 2, {1000});
    meter = c.addMeter(2, 3);
    const int load = c.add(Kind::Resistor, 3, 0, {1000});
    c.finish();
    return c.branchOf(load);
  };
  TestCircuit resistive, ramping;
  int m1 = 0, m2 = 0;
  build(resistive, m1);
  const int load = build(ramping, m2);
  ramping.TAdr[load] = reinterpret_cast<uintptr_t>(&rampingLoad);
  RunSettings s;
  s.dt = 1e-3;
  s.points = 60;
  ASSERT_EQ(runTransient(resistive, resistive.branchOf(m1), s).failure, "");
  const RunResult r = runTransient(ramping, ramping.branchOf(m2), s);
  ASSERT_EQ(r.failure, "");
  for (int k : {0, 5, 30, 59}) {
    // (5 − v)/R1 = v/1 kΩ + t, with R1 the resistor and the meter's 0.01 Ω.
    const double r1 = 1000.01, t = r.time[k];
    const double v = (5 / r1 - t) / (1 / r1 + 1e-3);
    EXPECT_NEAR(r.current[k], (5 - v) / r1, 1e-9) << k;
  }
}

// Tests that the sources say constant only when their value does not move: a DC source,
// not a SIN or PULSE one, whose stamps must be asked for at every step.
TEST(KeptStamps, OnlyDcSourcesAreConstant) {
  struct Row {
    const char* name;
    std::initializer_list<double> values;
    uint8_t constant;
  };
  const Row rows[] = {
      {"DC 5 V", {5, 0, 0, 0}, 1},
      {"SIN(0 10 50)", {0, 0, 0, 1, 0, 10, 50}, 0},
      {"PULSE(0 5 1m)", {0, 0, 0, 2, 0, 5, 1e-3}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestCircuit c;
    const int v = c.add(Kind::Voltage, 1, 0, row.values);
    c.add(Kind::Resistor, 1, 0, {1000});
    c.finish();
    BranchStamp s;
    s.element = v;
    s.time = 2e-3;
    s.step = 1e-5;
    s.pointStep = 1e-5;
    ASSERT_EQ(bench::components::voltageCalCompo(bench::kOpTransient, &c.block, &s, 0), 1);
    EXPECT_EQ(s.constant, row.constant);
    BranchStamp dc;
    dc.element = v;
    ASSERT_EQ(bench::components::voltageCalCompo(bench::kOpDc, &c.block, &dc, 0), 1);
    EXPECT_EQ(dc.constant, 0) << "only the transient stamp is kept";
  }
}

// Tests that FuncCompo takes the circuit without checking it only for the passes that
// directly follow a successful Newton call, in their order: a call out of that order,
// and any call once those passes are over (a new run's, at the same addresses), sees
// the circuit as it is now.
TEST(UpdatePasses, CircuitCheckedAgainOutsideThePassesAfterNewton) {
  TestCircuit c;
  c.add(Kind::Voltage, 1, 0, {3, 0, 0, 0});
  const int r = c.add(Kind::Resistor, 1, 2, {1000});
  c.addMeter(2, 0);
  c.finish();
  c.block.Ni = 1;
  c.block.iB = 1;
  c.block.T = 1e-5;
  c.block.Dxt = 1e-5;
  const int n = c.branchOf(r);
  char16_t text[64];
  int16_t code = 0;
  double iq = 0;
  auto call = [&](uint16_t op, int element, int branch) {
    return funcCompo(&c.block, op, element, c.AV.var(), &iq, branch, text, 64, &code);
  };
  const int elements[] = {0, r, 2};  // branch → element: V, R, meter

  // Out of order: branch 1 first, after its entry point has changed.
  ASSERT_FALSE(newton(&c.block));
  c.TAdr[n] = reinterpret_cast<uintptr_t>(&swappedResistor);
  gSwappedCalls = 0;
  EXPECT_FALSE(call(5, r, n));
  EXPECT_EQ(gSwappedCalls, 1);

  // In order, then a call after the passes, once the entry point has changed back.
  c.TAdr[n] = reinterpret_cast<uintptr_t>(&bench::components::resistorCalCompo);
  ASSERT_FALSE(newton(&c.block));
  for (uint16_t op : {uint16_t{5}, uint16_t{6}})
    for (int b = 0; b < 3; ++b) ASSERT_FALSE(call(op, elements[b], b)) << op << " " << b;
  EXPECT_NEAR(c.AV[n], 3 / 1000.01, 1e-12);
  c.TAdr[n] = reinterpret_cast<uintptr_t>(&swappedResistor);
  gSwappedCalls = 0;
  for (uint16_t op : {uint16_t{6}, uint16_t{5}})
    for (int b = 0; b < 3; ++b) EXPECT_FALSE(call(op, elements[b], b));
  EXPECT_EQ(gSwappedCalls, 2) << "calls after the passes, without a Newton call before them";
}

}  // namespace
}  // namespace kv::test
