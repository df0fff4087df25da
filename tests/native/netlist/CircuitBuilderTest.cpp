#include "bench/netlist/CircuitBuilder.h"

#include <gtest/gtest.h>

#include <string>

#include "bench/common/BenchComponents.h"
#include "plugin/core/TextFields.h"

namespace {

using namespace kv;
using namespace kv::netlist;

PlacedCircuit build(const std::string& text) {
  Netlist n;
  std::string error;
  EXPECT_TRUE(parseNetlist(text, n, error)) << error;
  PlacedCircuit c;
  EXPECT_TRUE(buildComponents(n, c, error)) << error;
  return c;
}

struct Link {
  uint32_t id;
  uint16_t rank;
  uint8_t terminal;
  bool operator==(const Link&) const = default;
};

Link linkOf(const PlacedCircuit& c, int component, int terminal) {
  const TerminalRecord& r = c.components[component].RBorne[terminal];
  return {r.LinkId, r.LinkRank, r.LinkTerminal};
}

// Tests that types, type names, ranks and geometry follow the bench's records, and that a
// GND component is added for node 0.
TEST(CircuitBuilder, TypesRanksAndGeometry) {
  PlacedCircuit c = build("rc\nV3 in 0 1\nR12 in out 1k\nC1 out 0 1u\nVINS5 out x 0\nRload x 0 2k\n");
  ASSERT_EQ(c.components.size(), 6);
  struct Row { uint32_t id; const char16_t* type; uint16_t rank; uint16_t terminals; };
  const Row rows[] = {
    {bench::kVoltageType, u"V", 3, 2}, {bench::kResistorType, u"R", 12, 2},
    {bench::kCapacitorType, u"C", 1, 2}, {bench::kMeterType, u"Ins", 5, 2},
    {bench::kResistorType, u"R", 1, 2},  // no number in "Rload": the smallest free rank
    {bench::kGroundType, u"GND", 1, 1},
  };
  for (int i = 0; i < 6; ++i) {
    const AComposant& a = c.components[i];
    EXPECT_EQ(a.RComposant, rows[i].id) << i;
    EXPECT_EQ(fieldText(a.RTypCompo, kTypeNameUnits), rows[i].type) << i;
    EXPECT_EQ(a.RangCompo, rows[i].rank) << i;
    EXPECT_EQ(a.RNbBorn, rows[i].terminals) << i;
    EXPECT_EQ(a.RBorne[0].X, 8);
    EXPECT_EQ(a.RBorne[0].Y, 0);
  }
  EXPECT_EQ(c.components[1].RBorne[1].Y, 15);
  EXPECT_EQ(c.meters, std::vector<int>{3});
  EXPECT_EQ(c.ground, 5);
  EXPECT_EQ(c.names[4], "Rload");
  EXPECT_EQ(hostName(c.components[3]), "Ins5");
}

// Tests that the terminals on one node form a chain recorded on the later terminal, that
// the first terminal names the second (every end carries a link, as the assembly wants),
// and that every terminal on node 0 links to the ground component.
TEST(CircuitBuilder, NodesBecomeLinks) {
  PlacedCircuit c = build("t\nV1 a 0 1\nR1 a b 1\nR2 b 0 1\nR3 a b 1\n");
  const Link none{0, 0, 0};
  const Link toGround{bench::kGroundType, 1, 0};
  EXPECT_EQ(linkOf(c, 0, 0), (Link{bench::kResistorType, 1, 0}));   // first on a → R1.0
  EXPECT_EQ(linkOf(c, 0, 1), toGround);
  EXPECT_EQ(linkOf(c, 1, 0), (Link{bench::kVoltageType, 1, 0}));    // a: R1.0 → V1.0
  EXPECT_EQ(linkOf(c, 1, 1), (Link{bench::kResistorType, 2, 0}));   // first on b → R2.0
  EXPECT_EQ(linkOf(c, 2, 0), (Link{bench::kResistorType, 1, 1}));   // b: R2.0 → R1.1
  EXPECT_EQ(linkOf(c, 2, 1), toGround);
  EXPECT_EQ(linkOf(c, 3, 0), (Link{bench::kResistorType, 1, 0}));   // a: R3.0 → R1.0
  EXPECT_EQ(linkOf(c, 3, 1), (Link{bench::kResistorType, 2, 0}));   // b: R3.1 → R2.0
  EXPECT_EQ(linkOf(c, 4, 0), none);                                 // GND records nothing
}

// Tests the values written for each kind, as the component libraries read them.
TEST(CircuitBuilder, Values) {
  PlacedCircuit c = build(
      "t\nR1 a 0 2k\nC1 a 0 1u IC=3\nL1 a 0 1m\nV1 a 0 DC 2 AC 1 90 SIN(0 5 50)\n"
      "I1 a 0 PULSE(0 1 0 1n 1n 1m 2m)\nD1 a 0 dm\n.model dm D(N=2)\n");
  namespace v = bench::value;
  auto val = [&](int comp, int i) { return bench::values(c.components[comp])[i]; };
  EXPECT_DOUBLE_EQ(val(0, v::Main), 2e3);
  EXPECT_DOUBLE_EQ(val(1, v::Main), 1e-6);
  EXPECT_DOUBLE_EQ(val(1, v::HasIc), 1);
  EXPECT_DOUBLE_EQ(val(1, v::Ic), 3);
  EXPECT_DOUBLE_EQ(val(2, v::HasIc), 0);
  EXPECT_DOUBLE_EQ(val(3, v::Dc), 2);
  EXPECT_DOUBLE_EQ(val(3, v::AcMag), 1);
  EXPECT_DOUBLE_EQ(val(3, v::AcPhase), 90);
  EXPECT_DOUBLE_EQ(val(3, v::Wave), v::kSinWave);
  EXPECT_DOUBLE_EQ(val(3, v::WaveParams + 1), 5);
  EXPECT_DOUBLE_EQ(val(3, v::WaveParams + 2), 50);
  EXPECT_DOUBLE_EQ(val(3, v::WaveParamCount), 3);
  EXPECT_DOUBLE_EQ(val(4, v::Wave), v::kPulseWave);
  EXPECT_DOUBLE_EQ(val(4, v::WaveParamCount), 7);
  EXPECT_DOUBLE_EQ(val(4, v::WaveParams + 6), 2e-3);
  EXPECT_DOUBLE_EQ(val(5, v::DiodeIs), 1e-14);
  EXPECT_DOUBLE_EQ(val(5, v::DiodeN), 2);
  EXPECT_DOUBLE_EQ(val(5, v::DiodeRs), 0);
}

// Tests that a coupling names its inductors by host name in slots 1 (second) and 2
// (first) and has both terminals on the ground node, even without a node 0 in the file.
TEST(CircuitBuilder, CouplingSlotsAndGround) {
  PlacedCircuit c = build("t\nLprim a b 1m\nL7 a b 1m\nK1 Lprim L7 0.5\n");
  ASSERT_EQ(c.ground, 3);
  const AComposant& k = c.components[2];
  EXPECT_EQ(fieldText(k.ADonne[slot::DependsOn], kSlotUnits), u"L7");
  EXPECT_EQ(fieldText(k.ADonne[bench::value::FirstInductorSlot], kSlotUnits), u"L1");
  EXPECT_DOUBLE_EQ(bench::values(k)[bench::value::Coupling], 0.5);
  EXPECT_EQ(linkOf(c, 2, 0), (Link{bench::kGroundType, 1, 0}));
  EXPECT_EQ(linkOf(c, 2, 1), (Link{bench::kGroundType, 1, 0}));
}

// Tests that a circuit without node 0 and without coupling gets no ground component.
TEST(CircuitBuilder, NoGroundWhenNotUsed) {
  PlacedCircuit c = build("t\nR1 a b 1\nVINS1 b a 0\n");
  EXPECT_EQ(c.ground, -1);
  EXPECT_EQ(c.components.size(), 2);
}

struct RankCase {
  const char* name;
  const char* text;
  std::vector<uint16_t> ranks;
};

class CircuitBuilderRanks : public testing::TestWithParam<RankCase> {};

// Tests that a taken or missing number gives the smallest free rank of the type, and that
// types count their ranks apart.
TEST_P(CircuitBuilderRanks, Ranks) {
  PlacedCircuit c = build(GetParam().text);
  for (std::size_t i = 0; i < GetParam().ranks.size(); ++i)
    EXPECT_EQ(c.components[static_cast<int64_t>(i)].RangCompo, GetParam().ranks[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, CircuitBuilderRanks, testing::ValuesIn(std::initializer_list<RankCase>{
  {"LaterExplicitKeepsItsRank", "t\nRa a b 1\nR1 a b 1\n", {2, 1}},
  {"TakenNumber", "t\nR1 a b 1\nRx1 a b 1\n", {1, 2}},
  {"LeadingZeros", "t\nR007 a b 1\nR1 a b 1\n", {7, 1}},
  {"TooLargeForARank", "t\nR70000 a b 1\nR2 a b 1\n", {1, 2}},
  {"TypesApart", "t\nR1 a b 1\nC1 a b 1\nVINS1 a b 0\n", {1, 1, 1}},
}), [](const testing::TestParamInfo<RankCase>& i) { return std::string(i.param.name); });

// Tests that two meters with the same rank are refused, since the rank names the meter.
TEST(CircuitBuilder, DuplicateMeterRank) {
  Netlist n;
  std::string error;
  ASSERT_TRUE(parseNetlist("t\nVINS1 a b 0\nVINS01 b a 0\n", n, error)) << error;
  PlacedCircuit c;
  EXPECT_FALSE(buildComponents(n, c, error));
  EXPECT_EQ(error, "line 3: VINS01: meter rank 1 is already used");
}

}  // namespace
