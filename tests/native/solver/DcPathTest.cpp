// Tests the operating point of a circuit with nodes that no DC path reaches (the far side
// of a capacitor fed by a current source): the small signal does not depend on their DC
// voltage, so the operating point ties them to ground as SPICE does and says so; a DC
// current driven into them, or a solve at 0 Hz, does depend on it and is refused with the
// node's name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "TestCircuit.h"
#include "bench/components/core/Models.h"
#include "bench/telquard/core/Messages.h"
#include "bench/telquard/core/Solver.h"

namespace kv::test {
namespace {

// I1 (DC `dc`, AC 1 mA) from ground into node 1, the meter to node 2, C1 to node 3, D1
// from node 3 to ground, biased by V2 (1 V) through R2 (1 kΩ). Nodes 1 and 2 have no DC
// path to ground: I1 and C1 are open at DC.
struct CurrentIntoCapacitor {
  TestCircuit c;
  int meter = -1;
  explicit CurrentIntoCapacitor(double dc) {
    c.add(Kind::Current, 0, 1, {dc, 1e-3, 0, 0});
    meter = c.addMeter(1, 2);
    c.add(Kind::Capacitor, 2, 3, {1e-6, 0, 0});
    c.add(Kind::Diode, 3, 0, {1e-14, 1, 0});
    c.add(Kind::Voltage, 4, 0, {1, 0, 0, 0});
    c.add(Kind::Resistor, 4, 3, {1000});
    c.finish();
  }
  std::u16string messages() { return bench::solver::takeMessages(c.block.PR); }
};

std::string narrowed(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(DcPath, NodesWithoutADcPathAreTiedAndTheSweepDoesNotDependOnThem) {
  CurrentIntoCapacitor k(0);
  for (double f : {10.0, 1000.0, 1e5}) {
    SCOPED_TRACE(f);
    const AcPoint p = solveAc(k.c, k.c.branchOf(k.meter), f);
    ASSERT_EQ(p.result, 0) << narrowed(k.messages());
    // The source's 1 mA passes the meter at every frequency.
    EXPECT_NEAR(std::hypot(p.re, p.im), 1e-3, 1e-9);
  }
  const std::u16string said = k.messages();
  EXPECT_NE(said.find(u"no DC path to ground"), std::u16string::npos) << narrowed(said);
  EXPECT_NE(said.find(u"tied to ground through 1E-12 S"), std::u16string::npos) << narrowed(said);
}

TEST(DcPath, ADcCurrentIntoThemOrASolveAtZeroHertzIsRefusedByName) {
  CurrentIntoCapacitor driven(1e-3);
  EXPECT_EQ(solveAc(driven.c, driven.c.branchOf(driven.meter), 1000).result, bench::solver::kLinearNoOperatingPoint);
  const std::u16string said = driven.messages();
  EXPECT_NE(said.find(u"drive 0.001 A at DC into node"), std::u16string::npos) << narrowed(said);
  EXPECT_NE(said.find(u"no operating point holds"), std::u16string::npos) << narrowed(said);

  CurrentIntoCapacitor atZero(0);
  EXPECT_EQ(solveAc(atZero.c, atZero.c.branchOf(atZero.meter), 0.0).result, bench::solver::kLinearSingular);
  const std::u16string refused = atZero.messages();
  EXPECT_NE(refused.find(u"no other path to ground"), std::u16string::npos) << narrowed(refused);
}

}  // namespace
}  // namespace kv::test
