// Tests that a netlist of many inductors and couplings is read and placed whole, each
// coupling naming the right inductors, and that the checks that need every card still
// find what is wrong in it. (The reader was quadratic in such netlists; no time is
// asserted here: the size alone makes a quadratic reader take a minute.)
#include <gtest/gtest.h>

#include <string>

#include "bench/common/BenchComponents.h"
#include "bench/netlist/CircuitBuilder.h"
#include "plugin/core/TextFields.h"

namespace {

using namespace kv;
using namespace kv::netlist;

constexpr int kInductors = 30000;

// V1 drives L1 … L30000 in parallel; Kq couples L(2q−1) with L(2q). Two resistors carry
// no number in their names, so that ranks are searched for too.
std::string manyCouplings(const std::string& badCoupling = {}) {
  std::string t = "many couplings\nV1 in 0 SIN(0 1 1k)\nVINS1 in a 0\n";
  t.reserve(static_cast<std::size_t>(kInductors) * 32);
  for (int q = 1; q <= kInductors; ++q) {
    const std::string n = std::to_string(q);
    t += "L" + n + " a 0 1m\n";
  }
  for (int q = 1; q <= kInductors / 2; ++q)
    t += "K" + std::to_string(q) + " L" + std::to_string(2 * q - 1) + " L" + std::to_string(2 * q) + " 0.5\n";
  t += "Rx a 0 1k\nRy a 0 1k\n" + badCoupling;
  return t;
}

// Tests that every coupling names its two inductors by their host names.
TEST(LargeNetlist, ThirtyThousandInductorsWithFifteenThousandCouplings) {
  Netlist n;
  std::string error;
  ASSERT_TRUE(parseNetlist(manyCouplings(), n, error)) << error;
  PlacedCircuit c;
  ASSERT_TRUE(buildComponents(n, c, error)) << error;
  int couplings = 0;
  for (int64_t i = 0; i < c.components.size(); ++i) {
    const AComposant& k = c.components[i];
    if (k.RComposant != bench::kCouplingType) continue;
    const int q = k.RangCompo;
    EXPECT_EQ(fieldText(k.ADonne[bench::value::FirstInductorSlot], kSlotUnits), u"L" + decimal(2 * q - 1));
    EXPECT_EQ(fieldText(k.ADonne[slot::DependsOn], kSlotUnits), u"L" + decimal(2 * q));
    ++couplings;
  }
  EXPECT_EQ(couplings, kInductors / 2);
  // The two resistors without a number take the first free ranks of their type.
  EXPECT_EQ(c.components[c.components.size() - 3].RangCompo, 1);
  EXPECT_EQ(c.components[c.components.size() - 2].RangCompo, 2);
}

// Tests that a coupling naming no inductor, or not an inductor, is still refused by name
// in a large netlist.
TEST(LargeNetlist, BadCouplingIsNamed) {
  struct Row {
    const char* card;
    const char* says;
  } rows[] = {
      {"Kbad L1 L99999 0.5\n", "Kbad: no inductor named 'L99999'"},
      {"Kbad L1 Rx 0.5\n", "Kbad: 'Rx' is not an inductor"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.card);
    Netlist n;
    std::string error;
    EXPECT_FALSE(parseNetlist(manyCouplings(row.card), n, error));
    EXPECT_NE(error.find(row.says), std::string::npos) << error;
  }
}

}  // namespace
