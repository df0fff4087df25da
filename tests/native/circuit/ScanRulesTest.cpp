// Tests of three rules of the assembly that a plausible rewrite breaks without any other
// test noticing: the marking walk's scan of the elements an end's link names stops at the
// first one already marked; a branch's CalCompo comes from the first TabDll entry of its
// element type; the search for the element on a terminal skips end 1 of a single-ended
// element.
#include <gtest/gtest.h>

#include "FakeHost.h"
#include "bench/common/BenchComponents.h"
#include "plugin/core/TextFields.h"

namespace kv::circuit::testing {
namespace {

using bench::kGroundType;
using bench::kInductorType;
using bench::kResistorType;

std::string s1Of(const Circuit& c) { return narrow(c.s1); }

// Ground G; a meter component M whose second element (terminals 2, 3) reaches P's second
// element; P with two elements named (resistor, 5) and (inductor, 6); Q, a lone element
// also named (resistor, 5), after P and wired to nothing.
//
// From the meter's element the walk first visits M's second element, which reaches P's
// (inductor, 6) and so all of P. Back at the meter's end 0, whose link names (resistor, 5),
// the scan meets P's element first, already marked, and stops: Q stays outside the
// circuit. A scan that went on past marked elements would take Q in, whose open ends then
// fail the run with text 5.
TEST(AssemblyScan, NamedScanStopsAtTheFirstMarkedElement) {
  Host h;
  addStandardLibraries(h);
  const int g = h.add(kGroundType, 0, "GND", 1, groundSpec());

  FakeRecipe meter = meterSpec();
  meter.count = 2;
  meter.element[1].id = kResistorType;
  meter.element[1].rank = 9;
  meter.element[1].terminal[0] = 2;
  meter.element[1].terminal[1] = 3;
  const int m = h.add(kMeterElementId, 1, "Ins", 4, meter);

  FakeRecipe pair;
  pair.count = 2;
  pair.element[0].id = kResistorType;
  pair.element[0].rank = 5;
  pair.element[1].id = kInductorType;
  pair.element[1].rank = 6;
  pair.element[1].terminal[0] = 2;
  pair.element[1].terminal[1] = 3;
  const int p = h.add(kResistorType, 1, "R", 4, pair);

  FakeRecipe lone;
  lone.element[0].id = kResistorType;
  lone.element[0].rank = 5;
  const int q = h.add(kResistorType, 2, "R", 2, lone);

  h.link(m, 0, p, 0);
  h.link(m, 1, g, 0);
  h.link(m, 2, p, 2);
  h.link(m, 3, g, 0);
  h.link(p, 0, m, 0);
  h.link(p, 1, g, 0);
  h.link(p, 2, m, 2);
  h.link(p, 3, g, 0);

  Circuit out;
  FakeEnv env;
  ASSERT_EQ(assemble(h.input(m), Engine::Transient, env, out), Outcome::Complete) << s1Of(out);
  const int32_t qElement = out.AiRi[q];
  EXPECT_EQ(out.Gest[qElement].Circuit, 0) << "the scan went past a marked element";
  EXPECT_EQ(out.Gest[out.AiRi[p]].Circuit, 1);
  EXPECT_EQ(out.Gest[out.AiRi[p] + 1].Circuit, 1);
  EXPECT_EQ(out.b, 4);  // both elements of M and of P
}

// Ground, meter and one resistor, with two TabDll entries of the resistor's type in
// different modules: the branch takes the CalCompo of the first entry, whichever it is.
struct EntryCase {
  const char* name;
  uint64_t first, second;
  void* expected;
};

class AssemblyEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(AssemblyEntry, BranchTakesTheFirstEntrysCalCompo) {
  const EntryCase& c = GetParam();
  Host h;
  h.addLibrary("ground.dll", kLib, kGroundType);
  h.addLibrary("resistor.dll", c.first, kResistorType);
  h.addLibrary("resistor2.dll", c.second, kResistorType);
  h.addLibrary("Kavorel.dll", kLib, kMeterElementId);
  const int g = h.add(kGroundType, 0, "GND", 1, groundSpec());
  const int m = h.add(kMeterElementId, 1, "Ins", 2, meterSpec());
  const int r = h.add(kResistorType, 1, "R", 2, twoTerminal());
  h.link(m, 0, g, 0);
  h.link(m, 1, r, 0);
  h.link(r, 0, m, 1);
  h.link(r, 1, g, 0);
  Circuit out;
  FakeEnv env;
  ASSERT_EQ(assemble(h.input(m), Engine::Transient, env, out), Outcome::Complete) << s1Of(out);
  ASSERT_EQ(out.b, 2);
  EXPECT_EQ(out.TAdr[0], reinterpret_cast<uintptr_t>(&fakeCalCompo));  // the meter's
  EXPECT_EQ(out.TAdr[1], reinterpret_cast<uintptr_t>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, AssemblyEntry, ::testing::Values(
    EntryCase{"OwnModuleFirst", kLib, kOtherLib, reinterpret_cast<void*>(&fakeCalCompo)},
    EntryCase{"OtherModuleFirst", kOtherLib, kLib, reinterpret_cast<void*>(&otherCalCompo)}),
    [](const auto& i) { return std::string(i.param.name); });

// A component whose first element is single-ended but carries a stale 1 in its second
// terminal slot: terminal 1 of the component lies on the second element, and the link of
// terminal 1 is recorded there, not on the first element's missing end 1.
TEST(AssemblyScan, LinkEndSearchSkipsEndOneOfASingleEndedElement) {
  Host h;
  addStandardLibraries(h);
  const int g = h.add(kGroundType, 0, "GND", 1, groundSpec());
  const int m = h.add(kMeterElementId, 1, "Ins", 2, meterSpec());
  FakeRecipe split;
  split.count = 2;
  split.element[0].ends = 1;
  split.element[0].terminal[0] = 0;
  split.element[0].terminal[1] = 1;  // stale: the element has one end
  split.element[1].ends = 1;
  split.element[1].terminal[0] = 1;
  split.element[1].terminal[1] = -1;
  const int s = h.add(kResistorType, 1, "R", 2, split);
  h.link(m, 0, g, 0);
  h.link(m, 1, s, 0);
  h.link(s, 0, m, 1);
  h.link(s, 1, g, 0);
  Circuit out;
  FakeEnv env;
  assemble(h.input(m), Engine::Transient, env, out);
  ASSERT_GE(out.PR.size(), out.AiRi[s] + 2);
  const RComposant& first = out.PR[out.AiRi[s]];
  const RComposant& second = out.PR[out.AiRi[s] + 1];
  EXPECT_EQ(second.RBorne[0].LinkId, kMeterElementId) << "terminal 1's link (to the ground element) belongs "
                                                         "to the second element";
  EXPECT_EQ(first.RBorne[1].LinkId, 0u) << "written on the first element's missing end";
  EXPECT_EQ(first.RBorne[0].LinkId, kMeterElementId);
}

}  // namespace
}  // namespace kv::circuit::testing
