// Tests of the circuit assembly on hand-built circuits: every way a run fails, the limits
// of the data model, and the edge cases of the circuit of the meter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "FakeHost.h"
#include "bench/common/BenchComponents.h"
#include "plugin/core/TextFields.h"

namespace kv::circuit::testing {
namespace {

using bench::kCouplingType;
using bench::kGroundType;
using bench::kInductorType;
using bench::kResistorType;

// Ground G0, meter Ins1 from node 0 to node 1, R1 from node 1 back to ground; links on
// the meter's and the resistor's side.
struct Loop {
  Host h;
  int g, m, r;
  Loop() {
    addStandardLibraries(h);
    g = h.add(kGroundType, 0, "GND", 1, groundSpec());
    m = h.add(kMeterElementId, 1, "Ins", 2, meterSpec());
    r = h.add(kResistorType, 1, "R", 2, twoTerminal());
    h.link(m, 0, g, 0);
    h.link(m, 1, r, 0);
    h.link(r, 0, m, 1);  // every end of a non-ground element needs a link of its own
    h.link(r, 1, g, 0);
  }
};

void respec(Loop& c, int k, const std::function<void(FakeRecipe&)>& change) {
  FakeRecipe s = specOf(c.h.at(k));
  change(s);
  std::memcpy(c.h.at(k).ADonDll, &s, sizeof s);
}

Outcome run(Host& h, int meter, Circuit& out, Engine engine = Engine::Transient) {
  FakeEnv env;
  return assemble(h.input(meter), engine, env, out);
}

std::string s1Of(const Circuit& c) { return narrow(c.s1); }

TEST(Assembly, AssemblesASimpleLoop) {
  Loop c;
  Circuit out;
  ASSERT_EQ(run(c.h, c.m, out), Outcome::Complete) << s1Of(out);
  EXPECT_EQ(out.JNbrComposant, 2);
  EXPECT_EQ(out.JCompo, 1);
  EXPECT_EQ(out.l, 1);
  EXPECT_EQ(out.b, 2);
  EXPECT_EQ(out.PR[0].Indice, -1);
  EXPECT_EQ(out.PR[1].Indice, 0);
  EXPECT_EQ(out.PR[2].Indice, 1);
  // Meter from ground to node 1, resistor back.
  EXPECT_EQ(out.TA.row(0)[0], -1.0);
  EXPECT_EQ(out.TA.row(0)[1], 1.0);
  EXPECT_EQ(out.TA.row(1)[0], 1.0);
  EXPECT_EQ(out.TA.row(1)[1], -1.0);
  EXPECT_EQ(out.TAdr[0], reinterpret_cast<uintptr_t>(&fakeCalCompo));
  // One loop through both branches, along the meter.
  EXPECT_EQ(out.TC.row(0)[0], 1.0);
  EXPECT_EQ(out.TC.row(1)[0], 1.0);
  EXPECT_EQ(out.FTailleMo, 10 * 1048576);
  // The link of the resistor's terminal 1 was written on its element's end 1.
  EXPECT_EQ(out.PR[2].RBorne[1].LinkId, kMeterElementId);
  EXPECT_EQ(out.PR[2].RBorne[1].LinkRank, out.PR[0].RangCompo);
  EXPECT_EQ(out.PR[2].RBorne[1].LinkTerminal, 0);
  EXPECT_FALSE(out.Err);
}

// One row per failure: how to break the loop circuit, and the outcome and text expected.
struct FailureCase {
  const char* name;
  std::function<void(Loop&)> breakIt;
  Outcome outcome;
  const char* text;
};

class AssemblyFailure : public ::testing::TestWithParam<std::tuple<FailureCase, Engine>> {};

TEST_P(AssemblyFailure, EndsTheRunWithItsText) {
  const auto& [c, engine] = GetParam();
  Loop loop;
  c.breakIt(loop);
  Circuit out;
  FakeEnv env;
  EXPECT_EQ(assemble(loop.h.input(loop.m), engine, env, out), c.outcome);
  EXPECT_EQ(s1Of(out), c.text);
}

const FailureCase kFailures[] = {
    {"NoLibrary", [](Loop& c) { c.h.at(c.r).RComposant = 0x11111111; }, Outcome::Failed, "TabDll error"},
    {"NoRInCompo", [](Loop& c) { c.h.tab[1].Handle = kNoRInCompo; }, Outcome::Failed, "RInCompo pointer error"},
    {"RInCompoZero", [](Loop& c) { respec(c, c.r, [](FakeRecipe& s) { s.rin = 0; }); }, Outcome::Failed,
     "RInCompo error"},
    {"NoInitParCompo", [](Loop& c) { c.h.tab[1].Handle = kNoInitParCompo; }, Outcome::Failed,
     "InitParCompo pointer error"},
    {"InitParCompoFalse", [](Loop& c) { respec(c, c.r, [](FakeRecipe& s) { s.initOk = 0; }); }, Outcome::Failed,
     "InitParCompo error"},
    {"SameLink", [](Loop& c) { c.h.link(c.r, 1, c.r, 1); }, Outcome::Failed, "Same link error"},
    // The resistor's element sits on terminals 0 and 2, so terminal 1 has none.
    {"LinkingTerminalWithoutElement", [](Loop& c) { respec(c, c.r, [](FakeRecipe& s) { s.element[0].terminal[1] = 2; }); },
     Outcome::Failed, "Link error"},
    {"LinkedTerminalWithoutElement", [](Loop& c) { c.h.link(c.m, 1, c.r, 5); }, Outcome::Failed, "link error"},
    {"UnknownDependent",
     [](Loop& c) {
       respec(c, c.r, [](FakeRecipe& s) { s.element[0].lien = kDependentLink; });
       c.h.setSlot1(c.r, "L7");
     },
     Outcome::Failed, "T2"},
    {"NoGround", [](Loop& c) { respec(c, c.g, [](FakeRecipe& s) { s.element[0].kind = 5; }); }, Outcome::Failed, "T4"},
    {"OpenEnd", [](Loop& c) { c.h.at(c.r).RBorne[1] = TerminalRecord{}; }, Outcome::Failed, "T5"},
    {"NoBranchLibrary", [](Loop& c) { respec(c, c.r, [](FakeRecipe& s) { s.element[0].id = 0x22222222; }); },
     Outcome::Aborted, ""},
    // Everything on the ground node: meter and resistor are short-circuited.
    {"NoBranch", [](Loop& c) { c.h.link(c.m, 1, c.g, 0); c.h.link(c.r, 0, c.g, 0); }, Outcome::Failed, "T101"},
};

INSTANTIATE_TEST_SUITE_P(Rows, AssemblyFailure,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(Engine::Transient, Engine::Frequency)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Engine::Transient ? "Transient" : "Frequency");
                         });

TEST(Assembly, FewerThanThreeElementsFailBeforeAnyLink) {
  Host h;
  addStandardLibraries(h);
  const int g = h.add(kGroundType, 0, "GND", 1, groundSpec());
  const int m = h.add(kMeterElementId, 1, "Ins", 2, meterSpec());
  h.link(m, 0, m, 0);  // would be "Same link error"
  Circuit out;
  EXPECT_EQ(run(h, m, out), Outcome::Failed);
  EXPECT_EQ(s1Of(out), "T1");
  (void)g;
}

// Tests the cycle-matrix rows of the failure table: its solver's answers per engine.
struct CycMatCase {
  uint64_t telquard;
  Engine engine;
  Outcome outcome;
  const char* text;
  const char* sent;
};

class AssemblyCycMat : public ::testing::TestWithParam<CycMatCase> {};

TEST_P(AssemblyCycMat, ReportsTheSolversAnswer) {
  const CycMatCase& c = GetParam();
  Loop loop;
  Circuit out;
  FakeEnv env;
  env.telquard = c.telquard;
  EXPECT_EQ(assemble(loop.h.input(loop.m), c.engine, env, out), c.outcome);
  EXPECT_EQ(s1Of(out), c.text);
  if (*c.sent) {
    ASSERT_EQ(env.sent.size(), 1u);
    EXPECT_EQ(narrow(env.sent[0].first), c.sent);
    EXPECT_EQ(env.sent[0].second, 0);
  } else {
    EXPECT_TRUE(env.sent.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, AssemblyCycMat, ::testing::Values(
    CycMatCase{kNoCycMat, Engine::Transient, Outcome::Aborted, "", "0101;Drelix.dll; CycMat=nil, error = 6"},
    CycMatCase{0, Engine::Frequency, Outcome::Aborted, "", "0101;Kavorel.dll;CycMat=nil, error = 14"},
    CycMatCase{kFailingCycMat, Engine::Transient, Outcome::Failed, "T102", ""},
    CycMatCase{kFailingCycMat, Engine::Frequency, Outcome::Failed, "T102", ""},
    CycMatCase{kThrowingCycMat, Engine::Frequency, Outcome::Failed, "T102", ""},
    CycMatCase{kThrowingCycMat, Engine::Transient, Outcome::Aborted, "CycMat failed: solver failure",
               "0101;Kavorel.dll;CycMat failed: solver failure"}));

// Limits of the data model: a violation ends the run with a text naming it.
struct LimitCase {
  const char* name;
  std::function<void(Loop&, Input&)> breakIt;
  const char* text;
};

class AssemblyLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(AssemblyLimit, FailsWithATextNamingTheValue) {
  const LimitCase& c = GetParam();
  Loop loop;
  Input in = loop.h.input(loop.m);
  c.breakIt(loop, in);
  Circuit out;
  FakeEnv env;
  EXPECT_EQ(assemble(in, Engine::Transient, env, out), Outcome::Failed);
  EXPECT_EQ(s1Of(out), c.text);
}

INSTANTIATE_TEST_SUITE_P(Rows, AssemblyLimit, ::testing::Values(
    // The builder's array holds four entries for the three components.
    LimitCase{"ComponentsBeyondTheArray", [](Loop&, Input& in) { in.INbrComposant = 4; },
              "Component 4 outside 0..3"},
    LimitCase{"MeterBeyondTheComponents", [](Loop&, Input& in) { in.IPosDroit = 3; },
              "Meter component 3 outside 0..2"},
    LimitCase{"ThreeEnds", [](Loop& c, Input&) { respec(c, c.r, [](FakeRecipe& s) { s.element[0].ends = 3; }); },
              "Element 2: end count 3 outside 1..2"},
    LimitCase{"NoEnds", [](Loop& c, Input&) { respec(c, c.g, [](FakeRecipe& s) { s.element[0].ends = 0; }); },
              "Element 0: end count 0 outside 1..2"},
    LimitCase{"SixtyTwoTerminals", [](Loop& c, Input&) { c.h.at(c.r).RNbBorn = 62; },
              "Component 2: terminal count 62 outside 0..61"},
    // 65535 elements from the resistor after the two before it pass 65536.
    LimitCase{"TooManyElements", [](Loop& c, Input&) { respec(c, c.r, [](FakeRecipe& s) { s.rin = 65535; }); },
              "Component 2: 65535 more elements pass the limit of 65536 elements"},
    // The transient engine's list holds four entries when the resistor is collected.
    LimitCase{"ElementIndexLeftOutside", [](Loop& c, Input&) { respec(c, c.r, [](FakeRecipe& s) { s.indexShift = 5; }); },
              "Component 2: element index 7 outside 0..3"},
    LimitCase{"DependencyOutside",
              [](Loop& c, Input&) { respec(c, c.r, [](FakeRecipe& s) { s.element[0].lien = 40; }); },
              "Element 2: dependency link 40 points outside 0..2"},
    LimitCase{"LinkToEndTwo",
              [](Loop& c, Input&) {
                respec(c, c.r, [](FakeRecipe& s) {
                  s.count = 2;
                  s.element[1] = s.element[0];
                  s.element[1].terminal[0] = 7;  // on no terminal of the component
                  s.element[1].terminal[1] = 8;
                  s.element[1].linkTo[0] = 0;
                  s.element[1].linkEnd[0] = 2;
                  s.element[1].linkTo[1] = 0;
                });
              },
              "Element 3: end 0 links to end 2 outside 0..1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Assembly, RankCounterPassingItsWidthFails) {
  Loop c;
  Circuit out;
  // A library that skips 65534 ranks before its element makes the counter wrap: 2 + 65534
  // + 1 is 1 in 16 bits.
  struct Wrap {
    static uint8_t init(uint64_t app, uint16_t k, uint16_t* index, AComposant* const* comps,
                        RComposant* const* elements, TabLibDll* const* tab, uint16_t* rank,
                        double* const* parms, uint16_t lang, double* values, uint8_t flag) {
      *rank = static_cast<uint16_t>(*rank + 65534);
      auto real = reinterpret_cast<api::InitParCompoFn>(FakeEnv().find(kLib, api::kInitParCompo));
      return real(app, k, index, comps, elements, tab, rank, parms, lang, values, flag);
    }
  };
  struct WrapEnv : FakeEnv {
    void* find(uint64_t module, const char* name) override {
      if (module == 77 && std::string(name) == api::kInitParCompo) return reinterpret_cast<void*>(&Wrap::init);
      return FakeEnv::find(module == 77 ? kLib : module, name);
    }
  } wrapEnv;
  c.h.tab[1].Handle = 77;
  EXPECT_EQ(assemble(c.h.input(c.m), Engine::Transient, wrapEnv, out), Outcome::Failed);
  EXPECT_EQ(s1Of(out), "Component 2: the rank counter passes 65535");
}

TEST(Assembly, MatricesWithoutATopologyFail) {
  Loop c;
  Circuit out;
  FakeEnv env;
  EXPECT_EQ(assembleMatrices(c.h.input(c.m), Engine::Transient, env, out), Outcome::Failed);
  EXPECT_EQ(s1Of(out), "The circuit's nodes and branches are not assembled");
}

// Parts that do not touch the meter's circuit: a resistor with an open end, an unresolved
// dependent element and a ground of their own; none of that fails the run.
TEST(Assembly, IgnoresPartsOutsideTheMetersCircuit) {
  Loop c;
  const int g2 = c.h.add(kGroundType, 9, "GND", 1, groundSpec());
  const int open = c.h.add(kResistorType, 2, "R", 2, twoTerminal());
  FakeRecipe dep = twoTerminal();
  dep.element[0].lien = kDependentLink;
  const int lonely = c.h.add(kCouplingType, 1, "K", 2, dep);
  c.h.setSlot1(lonely, "L99");
  c.h.link(open, 0, g2, 0);
  c.h.link(lonely, 0, open, 1);
  Circuit out;
  ASSERT_EQ(run(c.h, c.m, out), Outcome::Complete) << s1Of(out);
  EXPECT_EQ(out.b, 2);
  EXPECT_EQ(out.l, 1);
  for (int i : {3, 4, 5}) {
    EXPECT_EQ(out.Gest[i].Circuit, 0) << i;
    EXPECT_TRUE(out.Gest[i].ZeroPot) << i;
    EXPECT_EQ(out.PR[i].Indice, -1) << i;
    EXPECT_EQ(out.Gest[i].Sommet[0], kUnnumbered) << i;
  }
  EXPECT_EQ(out.PR[5].LienCompo, kDependentLink);
}

// Tests that a node touched only by a short-circuited element is removed and the nodes
// above it close up. The first component holds a branch and an element looped on an
// inner node of its own, which is numbered 1 before the others.
TEST(Assembly, RemovesNodesOnlyShortedElementsTouch) {
  Host h;
  addStandardLibraries(h);
  FakeRecipe twoParts = twoTerminal();
  twoParts.count = 2;
  twoParts.element[0].terminal[0] = 50;  // the looped element comes first
  twoParts.element[0].terminal[1] = 51;
  twoParts.element[0].linkTo[0] = 0;  // each end links to the other
  twoParts.element[0].linkEnd[0] = 1;
  twoParts.element[0].linkTo[1] = 0;
  twoParts.element[1].terminal[0] = 0;
  twoParts.element[1].terminal[1] = 1;
  const int x = h.add(kResistorType, 1, "R", 2, twoParts);
  const int g = h.add(kGroundType, 0, "GND", 1, groundSpec());
  const int m = h.add(kMeterElementId, 1, "Ins", 2, meterSpec());
  const int r = h.add(kResistorType, 2, "R", 2, twoTerminal());
  h.link(m, 0, g, 0);
  h.link(m, 1, x, 0);
  h.link(x, 0, m, 1);
  h.link(x, 1, r, 0);
  h.link(r, 0, x, 1);
  h.link(r, 1, g, 0);
  Circuit out;
  ASSERT_EQ(run(h, m, out), Outcome::Complete) << s1Of(out);
  // Before removal: looped element on node 1, x from 2 to 3, meter 0→2, r 3→0.
  EXPECT_EQ(out.l, 2);
  EXPECT_EQ(out.b, 3);
  EXPECT_EQ(out.Gest[0].Sommet[0], 0);
  EXPECT_EQ(out.Gest[0].Sommet[1], 0);
  EXPECT_TRUE(out.Gest[0].ZeroPot);
  EXPECT_EQ(out.Gest[1].Sommet[0], 1);
  EXPECT_EQ(out.Gest[1].Sommet[1], 2);
  EXPECT_EQ(out.Gest[3].Sommet[1], 1);
}

TEST(Assembly, ShortedElementOnABranchNodeKeepsTheNode) {
  Loop c;
  // A second resistor with both terminals on node 1: no branch, the node stays.
  const int s = c.h.add(kResistorType, 5, "R", 2, twoTerminal());
  c.h.link(s, 0, c.r, 0);
  c.h.link(s, 1, c.r, 0);
  Circuit out;
  ASSERT_EQ(run(c.h, c.m, out), Outcome::Complete) << s1Of(out);
  EXPECT_EQ(out.l, 1);
  EXPECT_EQ(out.b, 2);
  EXPECT_EQ(out.PR[3].Indice, -1);
  EXPECT_EQ(out.Gest[3].Sommet[0], 1);
  EXPECT_EQ(out.TA.rows(), 2);
}

// Dependent element of a coupling component: slot 1 names its partner.
struct DependentCase {
  const char* slot;
  int expectPartner;  // component index of the partner, −1: none (the run fails with T2)
};

class AssemblyDependent : public ::testing::TestWithParam<DependentCase> {};

TEST_P(AssemblyDependent, ResolvesThePartnerNamedInSlotOne) {
  const DependentCase& c = GetParam();
  Loop loop;
  Host& h = loop.h;
  // Components 3 … 6: L12 (two terminals), L12 again (one terminal: never a partner),
  // L7, and the coupling K1 whose element depends on the partner.
  const int l12 = h.add(kInductorType, 12, "L", 2, twoTerminal());
  FakeRecipe single = twoTerminal();
  single.element[0].ends = 1;
  const int l12one = h.add(kInductorType, 12, "L", 1, single);
  const int l7 = h.add(kInductorType, 7, "L", 2, twoTerminal());
  FakeRecipe dep = twoTerminal();
  dep.element[0].lien = kDependentLink;
  const int k = h.add(kCouplingType, 1, "K", 2, dep);
  h.setSlot1(k, c.slot);
  for (int part : {l12, l7, k}) {
    h.link(part, 0, loop.g, 0);
    h.link(part, 1, loop.g, 0);
  }
  h.link(l12one, 0, loop.g, 0);
  Circuit out;
  const Outcome o = run(h, loop.m, out);
  if (c.expectPartner < 0) {
    EXPECT_EQ(o, Outcome::Failed);
    EXPECT_EQ(s1Of(out), "T2");
    return;
  }
  ASSERT_EQ(o, Outcome::Complete) << s1Of(out);
  EXPECT_EQ(out.PR[6].LienCompo, out.AiRi[c.expectPartner] - 6);
}

INSTANTIATE_TEST_SUITE_P(Rows, AssemblyDependent, ::testing::Values(
    DependentCase{"L12", 3},
    DependentCase{"L012", 3},     // leading zeros read as the same rank
    DependentCase{"L7", 5},
    DependentCase{"L", -1},       // no trailing digits
    DependentCase{"12", -1},      // digits only
    DependentCase{"", -1},
    DependentCase{"l12", -1},     // the type name compares exactly
    DependentCase{"L65548", -1},  // 65548 is no 16-bit rank, and 12 must not be read from it
    DependentCase{"L13", -1}));

TEST(Assembly, DependentPartnerIsTheLastMatchOtherThanTheOwner) {
  Loop loop;
  Host& h = loop.h;
  const int first = h.add(kInductorType, 3, "L", 2, twoTerminal());
  const int second = h.add(kInductorType, 3, "L", 2, twoTerminal());
  FakeRecipe dep = twoTerminal();
  dep.element[0].lien = kDependentLink;
  const int owner = h.add(kInductorType, 3, "L", 2, dep);  // names itself: not its own partner
  h.setSlot1(owner, "L3");
  for (int part : {first, second, owner}) {
    h.link(part, 0, loop.g, 0);
    h.link(part, 1, loop.g, 0);
  }
  Circuit out;
  ASSERT_EQ(run(h, loop.m, out), Outcome::Complete) << s1Of(out);
  EXPECT_EQ(out.PR[owner].LienCompo, out.AiRi[second] - owner);
}

// Tests that the same connections recorded from either component give the same nodes.
TEST(Assembly, LinksRecordedOnEitherSideGiveTheSameNodes) {
  Loop a, b;
  const int sa = a.h.add(kResistorType, 3, "R", 2, twoTerminal());
  a.h.link(sa, 0, a.r, 0);
  a.h.link(sa, 1, a.g, 0);
  const int sb = b.h.add(kResistorType, 3, "R", 2, twoTerminal());
  b.h.link(sb, 0, b.m, 1);
  b.h.link(sb, 1, b.r, 1);
  b.h.link(b.r, 0, sb, 0);  // the resistor's terminal 0 now names the new part
  Circuit outA, outB;
  ASSERT_EQ(run(a.h, a.m, outA), Outcome::Complete) << s1Of(outA);
  ASSERT_EQ(run(b.h, b.m, outB), Outcome::Complete) << s1Of(outB);
  for (int i = 0; i < 4; ++i)
    for (int t = 0; t < 2; ++t) EXPECT_EQ(outA.Gest[i].Sommet[t], outB.Gest[i].Sommet[t]) << i << t;
  EXPECT_EQ(outA.l, 1);
  EXPECT_EQ(outB.l, 1);
  EXPECT_EQ(outB.b, 3);
}

TEST(Assembly, IgnoresATerminalNamingNoComponent) {
  Loop c;
  const int s = c.h.add(kResistorType, 3, "R", 2, twoTerminal());
  c.h.link(s, 0, c.r, 0);
  c.h.link(s, 1, c.g, 0);
  c.h.at(s).RBorne[1].LinkRank = 4242;  // no such component: the end stays open
  Circuit out;
  EXPECT_EQ(run(c.h, c.m, out), Outcome::Failed);
  EXPECT_EQ(s1Of(out), "T5");
}

// Tests that a single-ended element other than the ground becomes a branch from its node
// to node 0 (its Sommet[1] is never numbered), and that a link naming its end 1 is
// harmless.
TEST(Assembly, SingleEndedElementIsABranchToGround) {
  Loop c;
  FakeRecipe probe = twoTerminal();
  probe.element[0].ends = 1;
  probe.element[0].terminal[1] = -1;
  const int p = c.h.add(kResistorType, 4, "R", 1, probe);
  c.h.link(p, 0, c.r, 0);
  Circuit out;
  ASSERT_EQ(run(c.h, c.m, out), Outcome::Complete) << s1Of(out);
  EXPECT_EQ(out.b, 3);
  EXPECT_EQ(out.Gest[3].Sommet[0], 1);
  EXPECT_EQ(out.Gest[3].Sommet[1], 0);
  EXPECT_EQ(out.TA.row(2)[1], -1.0);
  EXPECT_EQ(out.TA.row(2)[0], 1.0);
}

// The recording limit: parameter element 30·count where count is the number of
// parameter-block owners up to bravinel.dll.
struct LimitRow {
  const char* name;
  std::function<void(Host&)> setUp;
  int64_t bytes;  // −1: the run fails
};

class RecordingLimit : public ::testing::TestWithParam<LimitRow> {};

TEST_P(RecordingLimit, ComesFromTheBravinelBlock) {
  const LimitRow& c = GetParam();
  Loop loop;
  c.setUp(loop.h);
  Circuit out;
  const Outcome o = run(loop.h, loop.m, out);
  if (c.bytes < 0) {
    EXPECT_EQ(o, Outcome::Failed);
    EXPECT_NE(s1Of(out).find("Recording size limit"), std::string::npos) << s1Of(out);
  } else {
    ASSERT_EQ(o, Outcome::Complete) << s1Of(out);
    EXPECT_EQ(out.FTailleMo, c.bytes);
  }
  // The frequency engine has no recording limit at all.
  Circuit freq;
  EXPECT_EQ(run(loop.h, loop.m, freq, Engine::Frequency), Outcome::Complete);
  EXPECT_EQ(freq.FTailleMo, 0);
}

void ownersThenBravinel(Host& h, double value, int blocks = 2) {
  h.tab[0].Operat = kOwnsParameterBlock;
  h.addLibrary("BRAVINEL.DLL", kLib, bench::kBravinelType, blocks == 2 ? kOwnsParameterBlock : 0);
  h.parms.resize(90);
  h.parms[30 * blocks] = value;
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordingLimit, ::testing::Values(
    LimitRow{"NoBravinel", [](Host&) {}, 10 * 1048576},
    LimitRow{"NoOwnerUpToBravinel", [](Host& h) { h.addLibrary("bravinel.dll", kLib, bench::kBravinelType); },
             10 * 1048576},
    LimitRow{"SecondOwner", [](Host& h) { ownersThenBravinel(h, 2.5); }, 3 * 1048576},  // ⌈2.5⌉ = 3
    LimitRow{"BravinelNotAnOwner", [](Host& h) { ownersThenBravinel(h, 4.0, 1); }, 4 * 1048576},
    LimitRow{"Zero", [](Host& h) { ownersThenBravinel(h, 0.0); }, 0},
    LimitRow{"EndOfTableFirst",
             [](Host& h) {
               h.addLibrary("", 0, 0);
               ownersThenBravinel(h, 5.0);
             },
             10 * 1048576},
    LimitRow{"BravinelWithoutHandle",
             [](Host& h) {
               ownersThenBravinel(h, 5.0);
               h.tab[h.tab.size() - 1].Handle = 0;
             },
             10 * 1048576},
    LimitRow{"Largest", [](Host& h) { ownersThenBravinel(h, kMaxRecordingMiB); },
             int64_t(kMaxRecordingMiB) * 1048576},
    LimitRow{"BeyondSixtyFourBits", [](Host& h) { ownersThenBravinel(h, kMaxRecordingMiB + 1); }, -1},
    LimitRow{"Negative", [](Host& h) { ownersThenBravinel(h, -1.0); }, -1},
    LimitRow{"NaN", [](Host& h) { ownersThenBravinel(h, std::nan("")); }, -1},
    LimitRow{"Infinite", [](Host& h) { ownersThenBravinel(h, std::numeric_limits<double>::infinity()); }, -1},
    LimitRow{"ParameterMissing",
             [](Host& h) {
               ownersThenBravinel(h, 1.0);
               h.parms.resize(60);  // element 60 is gone
             },
             -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Large circuits from components of eight series elements, linked in a ring with the
// meter and a ground; n components give 8n + 1 branches on 8n nodes.
Host ring(int components, int& meter) {
  Host h;
  addStandardLibraries(h);
  const int g = h.add(kGroundType, 0, "GND", 1, groundSpec());
  meter = h.add(kMeterElementId, 1, "Ins", 2, meterSpec());
  h.link(meter, 0, g, 0);
  int previous = meter;
  for (int k = 0; k < components; ++k) {
    const int c = h.add(kResistorType, static_cast<uint16_t>(k + 1), "R", 2, seriesChain(8));
    h.link(c, 0, previous, 1);
    h.link(previous, 1, c, 0);
    previous = c;
  }
  h.link(previous, 1, g, 0);
  return h;
}

TEST(AssemblyLarge, LongChainNeedsNoDeepStack) {
  int meter = 0;
  Host h = ring(1000, meter);  // 8001 branches in one series loop
  Circuit out;
  FakeEnv env;
  ASSERT_EQ(assembleTopology(h.input(meter), Engine::Frequency, env, out), Outcome::Complete) << s1Of(out);
  EXPECT_EQ(out.b, 8001);
  EXPECT_EQ(out.l, 8000);
  // Node k + 1 joins element k's end 1 and element k + 1's end 0 along the chain.
  EXPECT_EQ(out.Gest[2].Sommet[0], 1);
  EXPECT_EQ(out.Gest[8001].Sommet[1], 0);
}

using Asked = std::vector<std::pair<int64_t, int64_t>>;

// Tests that the incidence matrix is asked for whole, however large (16385 × 16385 cells
// passed the 2 GiB a matrix was once held to), and that only an allocation that fails
// gives its text.
TEST(AssemblyLarge, IncidenceMatrixIsAskedForWholeAndRefusedOnlyWhenItsAllocationFails) {
  int meter = 0;
  Host h = ring(2048, meter);  // 16385 branches, 16385 columns
  Circuit out;
  FakeEnv env;
  env.matrixCellsAvailable = 0;
  EXPECT_EQ(assemble(h.input(meter), Engine::Frequency, env, out), Outcome::Failed);
  EXPECT_EQ(s1Of(out), "! Error SetLength TA");
  EXPECT_EQ(env.matricesAsked, (Asked{{16385, 16385}}));

  Host small = ring(100, meter);  // 801 × 801: allocated while memory allows
  FakeEnv roomy;
  roomy.matrixCellsAvailable = 801 * 801;
  Circuit fits;
  EXPECT_EQ(assemble(small.input(meter), Engine::Frequency, roomy, fits), Outcome::Complete) << s1Of(fits);
  EXPECT_EQ(roomy.matricesAsked, (Asked{{801, 801}, {801, 1}}));
  roomy.matrixCellsAvailable = 801 * 801 - 1;
  EXPECT_EQ(assemble(small.input(meter), Engine::Frequency, roomy, fits), Outcome::Failed);
  EXPECT_EQ(s1Of(fits), "! Error SetLength TA");
}

// Tests the same for the cycle matrix: 2050 components of eight parallel elements between
// node 1 and ground give 16401 branches and 16400 loops, while TA has two columns.
TEST(AssemblyLarge, CycleMatrixIsRefusedOnlyWhenItsAllocationFails) {
  Host h;
  addStandardLibraries(h);
  const int g = h.add(kGroundType, 0, "GND", 1, groundSpec());
  const int meter = h.add(kMeterElementId, 1, "Ins", 2, meterSpec());
  h.link(meter, 0, g, 0);
  FakeRecipe parallel = twoTerminal();
  parallel.count = 8;
  for (int e = 1; e < 8; ++e) {
    parallel.element[e] = parallel.element[0];
    parallel.element[e].terminal[0] = 100;
    parallel.element[e].terminal[1] = 101;
    parallel.element[e].linkTo[0] = 0;
    parallel.element[e].linkTo[1] = 0;
    parallel.element[e].linkEnd[1] = 1;
  }
  for (int k = 0; k < 2050; ++k) {
    const int c = h.add(kResistorType, static_cast<uint16_t>(k + 1), "R", 2, parallel);
    h.link(c, 0, meter, 1);
    h.link(c, 1, g, 0);
  }
  h.link(meter, 1, 2, 0);
  Circuit out;
  FakeEnv env;
  env.matrixCellsAvailable = 16401 * 2;  // TA fits, TC does not
  EXPECT_EQ(assemble(h.input(meter), Engine::Frequency, env, out), Outcome::Failed);
  EXPECT_EQ(s1Of(out), "! Error SetLength TC");
  EXPECT_EQ(out.b, 16401);
  EXPECT_EQ(out.l, 1);
  EXPECT_EQ(env.matricesAsked, (Asked{{16401, 2}, {16401, 16400}}));
}

}  // namespace
}  // namespace kv::circuit::testing
