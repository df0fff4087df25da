#include "bench/kvhost/ReasonWords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kv::host;

kv::netlist::Netlist parsed(const std::string& text) {
  kv::netlist::Netlist n;
  std::string error;
  EXPECT_TRUE(kv::netlist::parseNetlist(text, n, error)) << error;
  return n;
}

int meterOf(const kv::netlist::Netlist& n) {
  for (std::size_t i = 0; i < n.elements.size(); ++i)
    if (n.elements[i].kind == kv::netlist::Kind::Meter) return static_cast<int>(i);
  return -1;
}

struct SizeRow {
  const char* name;
  std::string netlist;
  int64_t branches, highestNode;
};

std::string resistorChain(int count) {
  std::string t = "chain\nV1 n0 0 1\n";
  for (int k = 1; k <= count; ++k)
    t += "R" + std::to_string(k) + " n" + std::to_string(k - 1) + " n" + std::to_string(k) + " 1\n";
  return t + "VINS1 n" + std::to_string(count) + " 0 0\n";
}

// Tests that the size is the assembly's: the meter's circuit only (joined through ground
// and couplings), elements with both ends on one node are no branches, nodes that no
// branch ends on do not count.
TEST(ReasonWords, CircuitSizeIsTheMetersCircuit) {
  const SizeRow rows[] = {
      {"chain of 20000", resistorChain(20000), 20002, 20001},
      {"shorted element", "t\nV1 a 0 1\nR1 a b 1\nR2 b b 5\nVINS1 b 0 0\n", 3, 2},
      {"floating part left out", "t\nV1 a 0 1\nVINS1 a 0 0\nR1 x y 1\nR2 y x 2\n", 2, 1},
      {"coupled loop joined", "t\nV1 a 0 1\nL1 a 0 1m\nVINS1 a 0 0\nL2 x y 1m\nR1 y x 5\nK1 L1 L2 0.5\n", 5, 3},
  };
  for (const SizeRow& row : rows) {
    SCOPED_TRACE(row.name);
    const kv::netlist::Netlist n = parsed(row.netlist);
    const CircuitSize s = circuitSize(n, meterOf(n));
    EXPECT_EQ(s.branches, row.branches);
    EXPECT_EQ(s.highestNode, row.highestNode);
  }
}

// Tests that a matrix that could not be allocated is given its size, and that other
// texts are left as they are.
TEST(ReasonWords, MatrixTextsGetTheSizeAsked) {
  const CircuitSize s{20002, 20001};
  EXPECT_EQ(withMatrixSize(u"Meter Ins1:! Error SetLength TA 05:12:00", s),
            u"Meter Ins1:! Error SetLength TA 05:12:00 (kvhost: TA is 20002 x 20002 doubles, 3.2 GB)");
  EXPECT_EQ(withMatrixSize(u"Meter Ins1:! Error SetLength TC", s),
            u"Meter Ins1:! Error SetLength TC (kvhost: TC is 20002 x 1 doubles, 0.00016 GB)");
  EXPECT_EQ(withMatrixSize(u"Meter Ins1:Time reached", s), u"Meter Ins1:Time reached");
}

// Tests that all of kvhost's words come through the one function: the size from the
// netlist, and what lacks a ground in the netlist's terms.
TEST(ReasonWords, OneFunctionAddsThemAll) {
  const kv::netlist::Netlist chain = parsed(resistorChain(3));
  EXPECT_EQ(withHostWords(u"Ins1:! Error SetLength TA", HostFacts{chain, meterOf(chain), u"Miss at least ground"}),
            u"Ins1:! Error SetLength TA (kvhost: TA is 5 x 5 doubles, 2e-07 GB)");
  const kv::netlist::Netlist floating = parsed("t\nV1 a b 1\nR1 a c 1\nVINS1 c b 0\n");
  const std::u16string said = withHostWords(u"Ins1:Miss at least ground", HostFacts{floating, meterOf(floating), u"Miss at least ground"});
  EXPECT_EQ(said.rfind(u"Ins1:Miss at least ground (", 0), 0u) << std::string(said.begin(), said.end());
}

}  // namespace
