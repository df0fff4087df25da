// Tests the solver's contract with the engines beyond the waveforms: the update passes,
// the explicit reports of singular systems and the failures of malformed calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestCircuit.h"
#include "bench/telquard/core/Solver.h"
#include "plugin/core/TextFields.h"

namespace kv::test {
namespace {

using bench::solver::calCirLin;
using bench::solver::funcCompo;
using bench::solver::newton;

bool contains(const std::u16string& text, const char* part) { return narrow(text).find(part) != std::string::npos; }

// V DC 3 V — R 1 kΩ — meter.
struct Divider {
  TestCircuit c;
  int r, meter;
  Divider() {
    c.add(Kind::Voltage, 1, 0, {3, 0, 0, 0});
    r = c.add(Kind::Resistor, 1, 2, {1000});
    meter = c.addMeter(2, 0);
    c.finish();
    c.block.Ni = 1;
    c.block.iB = 1;
    c.block.T = 1e-5;
    c.block.Dxt = 1e-5;
  }
};

// Tests what the two update passes do: op 5 answers code 3 (TP := TV, the converged
// voltage), op 6 writes the converged current into the engine's AV and answers code 4.
TEST(UpdatePasses, AcceptVoltageThenCommitCurrent) {
  Divider d;
  ASSERT_FALSE(newton(&d.c.block));
  const int n = d.c.branchOf(d.r);
  const double expectedI = 3 / 1000.01;
  EXPECT_NEAR(d.c.TV[n], expectedI * 1000, 1e-9);
  EXPECT_EQ(d.c.AV[n], 0) << "Newton leaves the accepted history alone";
  EXPECT_EQ(d.c.TP[n], 0);
  char16_t text[64];
  int16_t code = 0;
  double iq = 0;
  EXPECT_FALSE(funcCompo(&d.c.block, 5, d.r, d.c.AV.var(), &iq, n, text, 64, &code));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(d.c.AV[n], 0);
  EXPECT_FALSE(funcCompo(&d.c.block, 6, d.r, d.c.AV.var(), &iq, n, text, 64, &code));
  EXPECT_EQ(code, 4);
  EXPECT_NEAR(d.c.AV[n], expectedI, 1e-12);
  EXPECT_EQ(iq, d.c.AV[n]);
  EXPECT_EQ(text[0], 0) << "no message";
}

// Tests the malformed calls: each fails with a text that says what is wrong.
TEST(UpdatePasses, MalformedCallsFailWithAText) {
  Divider d;
  ASSERT_FALSE(newton(&d.c.block));
  struct Row {
    const char* what;
    uint16_t op;
    int32_t element, branch;
    const char* text;
  };
  const Row rows[] = {
      {"operation other than 5 or 6", 7, 1, 1, "is not 5 or 6"},
      {"element that is not the branch", 5, 0, 1, "is not branch"},
      {"branch beyond the last", 5, 1, 9, "is not branch"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    char16_t text[200] = {};
    int16_t code = 0;
    double iq = 0;
    EXPECT_TRUE(funcCompo(&d.c.block, r.op, r.element, d.c.AV.var(), &iq, r.branch, text, 200, &code));
    EXPECT_TRUE(contains(text, r.text)) << narrow(text);
  }
  char16_t text[200] = {};
  double iq = 0;
  EXPECT_TRUE(funcCompo(&d.c.block, 5, 1, d.c.AV.var(), &iq, 1, text, 200, nullptr));
}

// Tests that a block whose arrays are shorter than its branch count fails Newton, sets
// Err and explains itself in the next FuncCompo text; CalCirLin refuses it too.
TEST(Failures, BlockThatDoesNotDescribeACircuit) {
  Divider d;
  TBlockPar bad = d.c.block;
  bad.j = 5;
  bad.Err = 0;
  EXPECT_TRUE(newton(&bad));
  EXPECT_EQ(bad.Err, 1);
  EXPECT_TRUE(contains(pendingMessages(d.c), "array Vm has 3 elements for 6 branches"));
  EXPECT_EQ(calCirLin(&bad, -1, 100.0), bench::solver::kLinearBadCall);
  EXPECT_TRUE(newton(nullptr));
  EXPECT_EQ(calCirLin(nullptr, -1, 0.0), bench::solver::kLinearBadCall);
  EXPECT_EQ(calCirLin(&d.c.block, 0, 100.0), bench::solver::kLinearBadCall);
  EXPECT_EQ(calCirLin(&d.c.block, -1, -1.0), bench::solver::kLinearBadCall);
  d.c.block.T = 0;
  EXPECT_TRUE(newton(&d.c.block)) << "a transient step needs a positive length";
}

// Tests that a component refusing its stamp fails the solve and is named.
TEST(Failures, RefusedStampNamesTheBranch) {
  TestCircuit c;
  c.add(Kind::Voltage, 1, 0, {1, 0, 0, 0});
  const int d = c.add(Kind::Diode, 1, 2, {1e-14, 1, 0});
  c.addMeter(2, 0);
  c.finish();
  c.PR[d].RDonne[1] = 0;  // N = 0: no diode equation
  c.block.Ni = 1;
  c.block.T = 1e-5;
  c.block.Dxt = 1e-5;
  EXPECT_TRUE(newton(&c.block));
  const std::u16string text = pendingMessages(c);
  EXPECT_TRUE(contains(text, "CalCompo of D2 refused operation 1")) << narrow(text);
}

}  // namespace
}  // namespace kv::test
