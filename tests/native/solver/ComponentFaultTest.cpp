// Tests that a C++ exception leaving a component's CalCompo ends the solver's call with the
// fault's text, naming the element, and that the component is not called again for the
// rest of the run (in the time domain, every later sub-step fails at once), while a new
// run calls it again.
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestCircuit.h"
#include "bench/components/core/Models.h"
#include "bench/telquard/core/Solver.h"

namespace kv::test {
namespace {

int gThrown = 0;
bool gThrow = true;
uint8_t throwingResistor(uint16_t op, void* block, void* stamp, uint16_t n) {
  if (gThrow && (op == bench::kOpBreakpoint || op == bench::kOpDc)) ++gThrown;
  // The first call of a sub-step asks for the corners of the waveforms.
  if (gThrow && op == bench::kOpBreakpoint) throw std::runtime_error("the resistor's table is gone");
  if (gThrow && op == bench::kOpDc) throw 42;  // not even a std::exception
  return bench::components::resistorCalCompo(op, block, stamp, n);
}

// V DC 1 V — the throwing resistor — meter.
struct ThrowingLoop {
  TestCircuit c;
  int meter = -1;
  ThrowingLoop() {
    c.add(Kind::Voltage, 1, 0, {1, 0, 0, 0});
    const int r = c.add(Kind::Resistor, 1, 2, {100});
    meter = c.addMeter(2, 0);
    c.finish();
    c.TAdr[c.branchOf(r)] = reinterpret_cast<uintptr_t>(&throwingResistor);
  }
};

TEST(ComponentFault, ExceptionEndsTheRunWithItsReasonAndTheElement) {
  ThrowingLoop loop;
  gThrown = 0;
  gThrow = true;
  RunSettings s;
  s.dt = 1e-3;
  s.points = 5;
  const RunResult r = runTransient(loop.c, loop.c.branchOf(loop.meter), s);
  // The subdivisions run out, and the solver's message gives the reason.
  EXPECT_NE(r.failure.find("CalCompo failed: the resistor's table is gone, element R2"), std::string::npos) << r.failure;
  EXPECT_EQ(gThrown, 1) << "the faulted component is not called again in the run";

  // A new run (another start from t = 0) calls it again; sound now, it runs to its end.
  gThrow = false;
  const RunResult again = runTransient(loop.c, loop.c.branchOf(loop.meter), s);
  EXPECT_EQ(again.failure, "");
  EXPECT_EQ(again.current.size(), 5u);
}

// Tests the same in the frequency domain, with an exception of no standard type.
TEST(ComponentFault, AnyExceptionRefusesTheLinearSolve) {
  ThrowingLoop loop;
  gThrow = true;
  const AcPoint p = solveAc(loop.c, loop.c.branchOf(loop.meter), 1000);
  EXPECT_EQ(p.result, bench::solver::kLinearRefused);
  gThrow = false;
  EXPECT_EQ(solveAc(loop.c, loop.c.branchOf(loop.meter), 1000).result, 0);
}

}  // namespace
}  // namespace kv::test
