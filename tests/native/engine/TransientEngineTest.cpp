// Tests of the time-domain engine's run over a scripted solver and a recording window:
// the time line, sub-division, update passes, linear mode, the meter's branch, stop
// requests, missing functions, lock handling and the texts the host receives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "tests/native/engine/EngineWorld.h"

namespace kv {
namespace {

using test::Element;
using test::HostText;
using test::Update;
using test::World;

constexpr double kDt = 0.03;  // 30 ms per division: one point per millisecond

// One run with a default circuit (the meter's branch 0 and one more branch), 3 Newton
// iterations, up to 5 sub-steps, factor 1 and the journal on; 5 points unless changed.
struct TransientRun : ::testing::Test {
  World w;
  test::WorldScope scope{w};
  test::Params params;
  TVarDll rec{};
  RunEnd end{};
  std::u16string message;

  TransientRun() {
    params.set(param::NewtonIterations, 3).set(param::MaxSubSteps, 4.2)
        .set(param::CurrentFactor, 1).set(param::Journal, 1);
    rec.Parms = params.v.var();
    rec.XDt = kDt;
    rec.Dft = 5.5 * kDt / 30;  // 5 additions of 1 ms stay below, 6 pass
    w.dxt2 = &rec.Dxt2;
  }
  RunEnd go() {
    TransientEngine engine(rec, w, w, w);
    end = engine.execute();
    message = engine.message();
    EXPECT_FALSE(w.lockHeld);
    EXPECT_EQ(w.violations, 0);
    return end;
  }
  // Point being solved (1 for the first), as the solver sees it.
  int pointNow() const { return static_cast<int>(w.points.size()) + 1; }
  static DynVar<double> AV(const TBlockPar& b) { return test::branchArray(b.Am); }
  bool endOfRunRan() const { return w.logged("powerOff"); }
};

// ---- Time line ---------------------------------------------------------------------------

struct EndTimeCase {
  const char* name;
  double Dt, Dft;
  size_t points;
};

class EndTime : public TransientRun, public ::testing::WithParamInterface<EndTimeCase> {};

// Tests that the end test uses the accumulated time, and that the first point lies one
// column after time 0.
TEST_P(EndTime, PointsUntilTheEndTime) {
  const EndTimeCase& c = GetParam();
  rec.XDt = c.Dt;
  rec.Dft = c.Dft;
  EXPECT_EQ(go(), RunEnd::Reported);
  ASSERT_EQ(w.points.size(), c.points);
  EXPECT_EQ(w.pointTimes.front(), c.Dt / 30);
  EXPECT_NEAR(w.pointTimes.back(), c.points * c.Dt / 30, 1e-12 * c.Dt);
  EXPECT_EQ(message, u"Meter Ins1:Time reached");
}

INSTANTIATE_TEST_SUITE_P(Engine, EndTime, ::testing::ValuesIn(std::vector<EndTimeCase>{
    {"OneSecond", 1.0, 1.0, 30},       // 30 additions of 1/30 stay just below 1
    {"OneMillisecond", 1e-3, 1e-3, 29},  // 30 additions of 1/30 ms exceed 1 ms
    {"TwoDivisions", 1.0, 2.0, 59},
    {"ExactlyAtTheEnd", 30.0, 3.0, 2},    // steps of exactly 1 s reach 3 s after point 2    // 60 additions of 1/30 already exceed 2
}), [](const auto& i) { return std::string(i.param.name); });

// Tests that the time base in force after 0x401 is the one used for the point.
TEST_F(TransientRun, TimeBaseChangedDuring0x401) {
  rec.BoolT = true;
  params.set(param::ExternalTimeBase, 0.3);
  rec.Dft = 10;
  int k = 0;
  w.onTimeBaseCheck = [&] { if (++k == 2) rec.Dt = 3.0; };
  w.onPoint = [&] { if (w.points.size() == 2) w.stop(); };
  go();
  ASSERT_EQ(w.newtonCalls.size(), 2u);
  EXPECT_DOUBLE_EQ(w.newtonCalls[0].T, 0.01);
  EXPECT_DOUBLE_EQ(w.newtonCalls[1].T, 0.1);
  EXPECT_DOUBLE_EQ(w.pointTimes[1], 0.02);  // Dxt2 advanced by the old step
  EXPECT_DOUBLE_EQ(rec.Dxt2, 0.12);
}

// ---- Newton solve and sub-division -------------------------------------------------------

struct SplitCase {
  const char* name;
  double maxElement;   // parameter element 4
  int failBelow;       // point 3 does not converge while iB is below this
  std::vector<double> subSteps;  // times of point 3's converged sub-steps, in ms
};

class Split : public TransientRun, public ::testing::WithParamInterface<SplitCase> {};

// Tests that a point whose iterations fail is solved again in 2, 4, … sub-steps that end
// at the point's time, and that text 104 ends the run once iB would pass MaxPt.
TEST_P(Split, SubStepsOfPointThree) {
  const SplitCase& c = GetParam();
  params.set(param::MaxSubSteps, c.maxElement);
  std::vector<double> converged;
  w.newton = [&](TBlockPar& b) {
    const bool fail = pointNow() == 3 && b.iB < c.failBelow;
    if (!fail && pointNow() == 3) converged.push_back(b.Dxt * 1e3);
    return fail;
  };
  go();
  if (c.subSteps.empty()) {
    EXPECT_EQ(end, RunEnd::Reported);
    EXPECT_EQ(w.points.size(), 2u);
    EXPECT_EQ(message, u"Meter Ins1:Number of points reached");
    EXPECT_EQ(w.panel1, u"Number of points reached");  // the engine messages say why
    return;
  }
  EXPECT_EQ(w.panel1, u"");  // the end time is no error
  EXPECT_EQ(w.points.size(), 5u);
  ASSERT_EQ(converged.size(), c.subSteps.size());
  for (size_t i = 0; i < converged.size(); ++i) EXPECT_NEAR(converged[i], c.subSteps[i], 1e-12) << i;
  EXPECT_EQ(w.newtonCalls.back().iB, 1);  // point 5 starts again with one sub-step
  EXPECT_NEAR(w.pointTimes[2], 3e-3, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Engine, Split, ::testing::ValuesIn(std::vector<SplitCase>{
    {"Converges", 4.2, 1, {3.0}},
    {"TwoSubSteps", 4.2, 2, {2.5, 3.0}},
    {"FourSubSteps", 4.2, 4, {2.25, 2.5, 2.75, 3.0}},
    {"EightPassMaxPtFive", 4.2, 8, {}},   // ⌈4.2⌉ = 5 < 8
    {"MaxPtTwo", 2.0, 2, {2.5, 3.0}},
    {"MaxPtOne", 1.0, 2, {}},
    {"MaxPtBelowOne", 0.3, 2, {}},        // ⌈0.3⌉ = 1
    {"MaxPtNegative", -4.0, 2, {}},
}), [](const auto& i) { return std::string(i.param.name); });

// Tests that each iteration of a sub-step hands the solver its number, the sub-step's
// length and time, and that Ni comes from element 3 rounded up.
TEST_F(TransientRun, IterationsOfOneSubStep) {
  params.set(param::NewtonIterations, 2.5).set(param::VPci, 0.125).set(param::Auto, 1);
  rec.Dft = 0.5e-3;  // one point
  w.newton = [&](TBlockPar& b) { return b.Ni < 3; };  // converges at the third iteration
  go();
  ASSERT_EQ(w.newtonCalls.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const TBlockPar& b = w.newtonCalls[static_cast<size_t>(k)];
    EXPECT_EQ(b.Ni, k + 1);
    EXPECT_EQ(b.iB, 1);
    EXPECT_DOUBLE_EQ(b.T, 1e-3);
    EXPECT_DOUBLE_EQ(b.Dxt, 1e-3);
    EXPECT_EQ(b.j, 1);
    EXPECT_EQ(b.Auto, 1);
    EXPECT_EQ(b.Err, 0);
    EXPECT_EQ(b.VPci, 0.125);
    EXPECT_EQ(b.Termine, reinterpret_cast<uintptr_t>(&w.stopFlag));
  }
  EXPECT_EQ(w.points.size(), 1u);
}

// Tests that a Newton call that returns False but leaves the block's Err True has not
// converged: the sub-step iterates on, sub-divides and finally ends with text 104.
TEST_F(TransientRun, NewtonFalseWithErrSetIsNoConvergence) {
  w.newton = [&](TBlockPar& b) {
    if (pointNow() == 2) b.Err = 1;
    return false;
  };
  EXPECT_EQ(go(), RunEnd::Reported);
  EXPECT_EQ(message, u"Meter Ins1:Number of points reached");
  EXPECT_EQ(w.points.size(), 1u);
  // Point 2: 3 iterations at iB 1, then 2 × 3 at iB 2 … each sub-step iterates to Ni.
  size_t atPoint2 = w.newtonCalls.size() - 1;  // point 1 converged at its first call
  EXPECT_EQ(atPoint2, 3u + 3u + 3u);
  EXPECT_FALSE(w.logged("FuncCompo"));  // a sub-step that never converged has no passes
}

// Tests that elements 0 (VTa) and 9 (the journal flag) are read again at every point: a
// change during the run reaches the next block and decides whether the end is journalled.
TEST_F(TransientRun, VTaAndJournalFollowTheVectorDuringTheRun) {
  w.onPoint = [&] {
    if (w.points.size() == 2) params.set(param::VTa, 7.5).set(param::Journal, 0);
  };
  go();
  ASSERT_EQ(w.points.size(), 5u);
  EXPECT_EQ(w.newtonCalls.front().VTa, 0.0);
  EXPECT_EQ(w.newtonCalls.back().VTa, 7.5);
  EXPECT_EQ(rec.VTa, 7.5);
  EXPECT_TRUE(w.host.empty()) << "journal switched off during the run: no end texts";

  // And the other way round: switched on during the run, the end is journalled.
  w = World{};
  params.set(param::VTa, 0).set(param::Journal, 0);
  w.onPoint = [&] {
    if (w.points.size() == 2) params.set(param::Journal, 1);
  };
  w.dxt2 = &rec.Dxt2;
  go();
  ASSERT_EQ(w.host.size(), 2u);
  EXPECT_EQ(w.host[1].text, u"0101;Kavorel.dll;End 22/12/2026 time 19:03:43");
}

// Tests that a point that never converges within Ni iterations is sub-divided after
// exactly Ni calls.
TEST_F(TransientRun, SubdividesAfterNiIterations) {
  params.set(param::NewtonIterations, 3);
  rec.Dft = 0.5e-3;
  w.newton = [&](TBlockPar& b) { return b.iB == 1; };
  go();
  ASSERT_EQ(w.newtonCalls.size(), 5u);  // 3 failing, then one per sub-step
  EXPECT_EQ(w.newtonCalls[2].Ni, 3);
  EXPECT_EQ(w.newtonCalls[3].iB, 2);
  EXPECT_EQ(w.newtonCalls[3].Ni, 1);
}

// Tests that a sub-division starts again from the state saved at the end of the last
// point, whatever the failing iterations left in the arrays.
TEST_F(TransientRun, SubdivisionRestoresTheSavedState) {
  std::vector<std::vector<double>> seen;  // TV, AV, TP, TP2 element 0 at each call
  w.newton = [&](TBlockPar& b) {
    auto tv = test::branchArray(b.Vm), av = test::branchArray(b.Am);
    auto tp = test::branchArray(b.Par), tp2 = test::branchArray(b.Par2);
    seen.push_back({*tv.at(0), *av.at(0), *tp.at(0), *tp2.at(0)});
    const bool fail = pointNow() == 3 && b.iB == 1;
    const double v = fail ? 99.0 : pointNow();
    tv.write(0, v); av.write(0, v); tp.write(0, v); tp2.write(0, v);
    return fail;
  };
  go();
  // Calls: p1, p2, p3 ×3 failing, p3 sub-steps 1 and 2, p4, p5.
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen[3], (std::vector<double>{99, 99, 99, 99}));
  EXPECT_EQ(seen[5], (std::vector<double>{2, 2, 2, 2}));  // restored
  EXPECT_EQ(w.points[2], 3.0f);
}

// Tests that with element 3 below 1 Newton is never called and the update passes still
// run for every branch, twice, at every point.
TEST_F(TransientRun, NoIterationsOnlyUpdatePasses) {
  params.set(param::NewtonIterations, 0.0);
  go();
  EXPECT_EQ(end, RunEnd::Reported);
  EXPECT_FALSE(w.logged("Newton"));
  EXPECT_EQ(w.points.size(), 5u);
  EXPECT_EQ(w.count("FuncCompo5"), 10);  // 5 points × 2 branches
  EXPECT_EQ(w.count("FuncCompo6"), 10);
}

// ---- Update passes -----------------------------------------------------------------------

// Tests that the passes walk the elements in order, skip those without a branch, number
// the branches from 0 and give FuncCompo a fresh copy of the whole block: each call sees
// it byte for byte as Newton had it, although the call before overwrote its copy.
TEST_F(TransientRun, PassesWalkTheBranches) {
  w.circuitScript.elements = {Element{}, Element{.branch = false}, Element{}};
  rec.Dft = 0.5e-3;
  std::vector<std::tuple<uint16_t, int32_t, int32_t>> calls;
  int stale = 0;
  w.funcCompo = [&](TBlockPar& b, uint16_t op, int32_t k, int32_t n) {
    calls.emplace_back(op, k, n);
    if (std::memcmp(&b, &w.newtonCalls.back(), sizeof b) != 0) ++stale;
    std::memset(&b, 0xA5, sizeof b);  // a change to the copy stays in the copy
    return Update{};
  };
  go();
  using C = std::tuple<uint16_t, int32_t, int32_t>;
  EXPECT_EQ(calls, (std::vector<C>{{5, 0, 0}, {5, 2, 1}, {6, 0, 0}, {6, 2, 1}}));
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(w.points.size(), 1u);
}

// Tests that a circuit whose branch count is short of its branch elements ends the first
// pass at the element left without a branch, after the calls of the elements before it.
TEST_F(TransientRun, BranchOutsideTheCircuitEndsTheFirstPass) {
  w.circuitScript.elements = {Element{}, Element{}};
  w.circuitScript.bOverride = 1;
  std::vector<std::tuple<uint16_t, int32_t, int32_t>> calls;
  w.funcCompo = [&](TBlockPar&, uint16_t op, int32_t k, int32_t n) {
    calls.emplace_back(op, k, n);
    return Update{};
  };
  EXPECT_EQ(go(), RunEnd::Reported);
  using C = std::tuple<uint16_t, int32_t, int32_t>;
  EXPECT_EQ(calls, (std::vector<C>{{5, 0, 0}}));
  EXPECT_EQ(message, u"Meter Ins1:! Branch 1 outside the 1 branches");
  EXPECT_TRUE(w.points.empty());
}

struct CodeCase {
  int16_t code;
  float sent;    // current of the meter's branch after the passes
  double tp;     // TP of the branch as the next point's Newton sees it
};

class UpdateCode : public TransientRun, public ::testing::WithParamInterface<CodeCase> {};

// Tests the four update codes on a branch where Newton left TV 7, AV 3 and TP 0.
TEST_P(UpdateCode, AppliedToTheBranch) {
  const CodeCase& c = GetParam();
  rec.Dft = 2.5e-3;  // two points
  std::vector<double> tpSeen;
  w.newton = [&](TBlockPar& b) {
    auto tp = test::branchArray(b.Par);
    tpSeen.push_back(*tp.at(0));
    test::branchArray(b.Vm).write(0, 7);
    test::branchArray(b.Am).write(0, 3);
    tp.write(0, 0);
    return false;
  };
  w.funcCompo = [&](TBlockPar&, uint16_t op, int32_t, int32_t) {
    return Update{.code = op == 5 ? c.code : int16_t{4}};
  };
  go();
  EXPECT_EQ(end, RunEnd::Reported);
  ASSERT_EQ(w.points.size(), 2u);
  EXPECT_EQ(w.points[0], c.sent);
  ASSERT_EQ(tpSeen.size(), 2u);
  EXPECT_EQ(tpSeen[1], c.tp);
}

INSTANTIATE_TEST_SUITE_P(Engine, UpdateCode, ::testing::ValuesIn(std::vector<CodeCase>{
    {1, 7.0f, 0.0},  // AV := TV
    {2, 3.0f, 3.0},  // TP := AV
    {3, 3.0f, 7.0},  // TP := TV
    {4, 3.0f, 0.0},  // nothing
}));

struct UpdateFailureCase {
  const char* name;
  uint16_t failingPass;
  bool fail;
  int16_t code;
  std::u16string reason;
};

class UpdateFailure : public TransientRun, public ::testing::WithParamInterface<UpdateFailureCase> {};

// Tests that a failing FuncCompo or an unknown update code ends the run with its text.
TEST_P(UpdateFailure, EndsTheRun) {
  const UpdateFailureCase& c = GetParam();
  w.circuitScript.elements = {Element{}, Element{.id = 1234}};
  w.funcCompo = [&](TBlockPar&, uint16_t op, int32_t k, int32_t) {
    if (op == c.failingPass && k == 1 && pointNow() == 2) return Update{.fail = c.fail, .code = c.code};
    return Update{};
  };
  go();
  EXPECT_EQ(end, RunEnd::Reported);
  EXPECT_EQ(w.points.size(), 1u);
  EXPECT_EQ(message, u"Meter Ins1:" + c.reason);
  ASSERT_FALSE(w.host.empty());
  EXPECT_EQ(w.host[0].text.substr(0, 17), u"0132;Kavorel.dll;");
  EXPECT_NE(w.host[0].text.find(u"*Meter Ins1:" + c.reason + u" 19:03:43"), std::u16string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engine, UpdateFailure, ::testing::ValuesIn(std::vector<UpdateFailureCase>{
    {"CodeZero", 5, false, 0, u"Return Ok error:0"},
    {"CodeFive", 6, false, 5, u"Return Ok error:5"},
    {"NegativeCode", 5, false, -3, u"Return Ok error:-3"},
    {"SecondPassFails", 6, true, 4, u"CalCompo error6-1234"},
    {"FirstPassFails", 5, true, 4, u"CalCompo error5-1234"},
}), [](const auto& i) { return std::string(i.param.name); });

// Tests that the messages of a divided point reach the journal from its last sub-step only.
TEST_F(TransientRun, MessagesRelayedFromTheLastSubStep) {
  w.circuitScript.elements = {Element{}};
  rec.Dft = 0.5e-3;
  w.newton = [&](TBlockPar& b) { return b.iB < 4; };
  int sub = 0;
  w.funcCompo = [&](TBlockPar&, uint16_t op, int32_t, int32_t) {
    if (op == 5) ++sub;
    return Update{.messages = u"s" + decimal(sub) + u"p" + decimal(op) + u";"};
  };
  go();
  std::vector<std::u16string> journal;
  for (const HostText& h : w.host)
    if (h.text.find(u"*Meter Ins1:s") != std::u16string::npos) journal.push_back(h.text);
  const std::u16string stamp = u"0132;Kavorel.dll;" + World::clock(1e-3) + u"*Meter Ins1:";
  EXPECT_EQ(journal, (std::vector<std::u16string>{stamp + u"s4p5 19:03:43", stamp + u"s4p6 19:03:43"}));
}

// ---- Linear mode -------------------------------------------------------------------------

// Tests that element 19 = 2.0 solves points with CalCirLin(block, −1, 0.0) and that a
// failing solve shows 0 A and the run goes on.
TEST_F(TransientRun, LinearPoints) {
  params.set(param::Mode, 2.0).set(param::Auto, 1);
  std::vector<std::pair<uint8_t, uint8_t>> errAuto;
  std::vector<double> tvSeen;
  w.calCirLin = [&](TBlockPar& b, double) {
    errAuto.emplace_back(b.Err, b.Auto);
    tvSeen.push_back(*test::branchArray(b.Vm).at(0));
    test::branchArray(b.Am).write(0, 0.5);
    test::branchArray(b.Vm).write(0, 0.5);
    return pointNow() == 2 ? 3 : 0;
  };
  go();
  EXPECT_EQ(end, RunEnd::Reported);
  EXPECT_EQ(w.points, (std::vector<float>{0.5f, 0.0f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(tvSeen, (std::vector<double>{0, 0.5, 0, 0.5, 0.5}));  // the failure cleared TV
  EXPECT_EQ(w.frequencies, std::vector<double>(5, 0.0));
  using ErrAuto = std::vector<std::pair<uint8_t, uint8_t>>;
  EXPECT_EQ(errAuto, ErrAuto(5, {1, 0}));
  EXPECT_FALSE(w.logged("Newton"));
  EXPECT_FALSE(w.logged("FuncCompo5"));
}

// Tests that switching to linear mode and back continues from the linear solution, while a
// later sub-division restores the state of the last Newton point.
TEST_F(TransientRun, LinearThenNewton) {
  w.onTimeBaseCheck = [&] { params.set(param::Mode, pointNow() == 2 ? 2.0 : 0.0); };
  w.calCirLin = [&](TBlockPar& b, double) {
    test::branchArray(b.Am).write(0, 20);
    return 0;
  };
  std::vector<double> avSeen;
  w.newton = [&](TBlockPar& b) {
    auto av = test::branchArray(b.Am);
    avSeen.push_back(*av.at(0));
    const bool fail = pointNow() == 3 && b.iB == 1;
    if (!fail) av.write(0, pointNow());
    return fail;
  };
  rec.Dft = 3.5e-3;
  go();
  // p1: 0 → 1; p2 linear: 20; p3 three failures from 20, then sub-steps from p1's state.
  ASSERT_EQ(avSeen.size(), 6u);
  EXPECT_EQ(avSeen[1], 20);
  EXPECT_EQ(avSeen[4], 1);
  EXPECT_EQ(w.points, (std::vector<float>{1, 20, 3}));
}

// ---- The meter's branch ------------------------------------------------------------------

struct BranchCase {
  const char* name;
  double factor;
  Element meter;
  float sent;
};

class MeterBranch : public TransientRun, public ::testing::WithParamInterface<BranchCase> {};

// Tests the factor of element 2 and the meter's branch: none or an unlinked terminal is 0 A.
TEST_P(MeterBranch, CurrentSent) {
  const BranchCase& c = GetParam();
  params.set(param::CurrentFactor, c.factor);
  w.circuitScript.elements = {Element{}, c.meter};
  w.circuitScript.JCompo = 1;
  rec.Dft = 0.5e-3;
  w.newton = [&](TBlockPar& b) {
    auto av = test::branchArray(b.Am);
    for (int64_t i = 0; i < av.size(); ++i) av.write(i, 0.25 + static_cast<double>(i));
    return false;
  };
  go();
  ASSERT_EQ(w.points.size(), 1u);
  EXPECT_EQ(w.points[0], c.sent);
  EXPECT_EQ(rec.r1, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Engine, MeterBranch, ::testing::ValuesIn(std::vector<BranchCase>{
    {"Plain", 1, Element{}, 1.25f},
    {"Opposite", -1, Element{}, -1.25f},
    {"FactorZero", 0, Element{}, 0.0f},
    {"RoundedToSingle", 1e-3, Element{}, static_cast<float>(1e-3 * 1.25)},
    {"NoBranch", 1, Element{.branch = false}, 0.0f},
    {"IndiceMinusOne", 1, Element{.indice = -1}, 0.0f},
    {"Terminal0Unlinked", 1, Element{.linked0 = false}, 0.0f},
    {"Terminal1Unlinked", 1, Element{.linked1 = false}, 0.0f},
}), [](const auto& i) { return std::string(i.param.name); });

// Tests that a meter element or branch outside the arrays ends the run with a clear text
// instead of reading outside them.
TEST_F(TransientRun, MeterOutsideTheArrays) {
  w.circuitScript.JCompo = 5;
  go();
  EXPECT_EQ(end, RunEnd::Reported);
  EXPECT_EQ(message, u"Meter Ins1:! Meter element 5 outside the element list");
  EXPECT_TRUE(w.points.empty());

  World w2;
  test::WorldScope scope2{w2};
  w2.circuitScript.elements = {Element{.indice = 9}};
  TVarDll rec2{};
  rec2.Parms = params.v.var();
  rec2.XDt = kDt;
  rec2.Dft = 1;
  TransientEngine engine(rec2, w2, w2, w2);
  EXPECT_EQ(engine.execute(), RunEnd::Reported);
  EXPECT_EQ(engine.message(), u"Meter Ins1:! Meter branch 9 outside the 1 branches");
}

// ---- Stop requests and pause -------------------------------------------------------------

// Tests a stop request at each place the run tests it.
TEST_F(TransientRun, StopDuringThePointSend) {
  w.onPoint = [&] { if (w.points.size() == 2) w.stop(); };
  EXPECT_EQ(go(), RunEnd::Stopped);
  EXPECT_EQ(w.points.size(), 2u);
  EXPECT_FALSE(endOfRunRan());
  EXPECT_TRUE(w.host.empty());
}

TEST_F(TransientRun, StopDuringNonConvergingIterations) {
  w.newton = [&](TBlockPar& b) {
    if (pointNow() == 2 && b.Ni == 2) w.stop();
    return pointNow() == 2;
  };
  EXPECT_EQ(go(), RunEnd::Reported);
  EXPECT_EQ(w.count("Newton"), 3);  // the stop is seen after the second iteration
  EXPECT_TRUE(message.empty());
  ASSERT_EQ(w.host.size(), 1u);  // no journal line, only the end notice
  EXPECT_EQ(w.host[0], (HostText{u"0101;Kavorel.dll;End 22/12/2026 time 19:03:43", 3}));
}

TEST_F(TransientRun, StopAfterTheSolve) {
  w.funcCompo = [&](TBlockPar&, uint16_t op, int32_t, int32_t) {
    if (pointNow() == 3 && op == 6) w.stop();
    return Update{};
  };
  EXPECT_EQ(go(), RunEnd::Stopped);
  EXPECT_EQ(w.points.size(), 2u);
  EXPECT_EQ(w.count("FuncCompo6"), 6);  // the passes of point 3 finish
  EXPECT_FALSE(endOfRunRan());
}

TEST_F(TransientRun, StopBeforeSubdivision) {
  // Point 1 fails linearly, leaving the block's Err set; point 2 runs Newton without
  // iterations, so it goes straight to the sub-division, where the stop is seen.
  w.onTimeBaseCheck = [&] {
    if (pointNow() == 1) params.set(param::Mode, 2.0);
    else { params.set(param::Mode, 0).set(param::NewtonIterations, 0); w.stop(); }
  };
  w.calCirLin = [](TBlockPar&, double) { return 1; };
  EXPECT_EQ(go(), RunEnd::Reported);
  EXPECT_EQ(w.points.size(), 1u);
  EXPECT_TRUE(message.empty());
  EXPECT_FALSE(w.logged("FuncCompo5"));
}

// Tests that a paused engine ends when the stop request arrives during the pause, and
// never waits for the pause while it holds the solver lock.
TEST_F(TransientRun, StopWhilePaused) {
  w.newton = [&](TBlockPar&) {
    if (pointNow() == 2) w.paused = true;
    return false;
  };
  w.stopWhilePaused = true;
  EXPECT_EQ(go(), RunEnd::Stopped);
  EXPECT_TRUE(w.logged("paused"));
  EXPECT_EQ(w.points.size(), 1u);
}

// ---- Missing functions, lock, faults -----------------------------------------------------

struct MissingCase {
  const char* function;
  bool linear;
  std::u16string text;
};

class MissingFunction : public TransientRun, public ::testing::WithParamInterface<MissingCase> {};

// Tests that a missing solver function sends its text with kind 0 and leaves the window on.
TEST_P(MissingFunction, TextAndWindowStaysOn) {
  const MissingCase& c = GetParam();
  w.missingFunctions = {c.function};
  if (c.linear) params.set(param::Mode, 2.0);
  EXPECT_EQ(go(), RunEnd::MissingFunction);
  EXPECT_EQ(w.host, (std::vector<HostText>{{c.text, 0}}));
  EXPECT_FALSE(endOfRunRan());
  EXPECT_TRUE(w.points.empty());
}

INSTANTIATE_TEST_SUITE_P(Engine, MissingFunction, ::testing::ValuesIn(std::vector<MissingCase>{
    {"MathLock", false, u"0101;Drelix.dll; MathLock=nil, error = 7"},
    {"Newton", false, u"0101;Drelix.dll; Newton=nil, error = 8"},
    {"FuncCompo", false, u"0101;Drelix.dll; FuncCompo=nil, error = 9"},
    {"CalCirLin", true, u"0101;Kavorel.dll;CalCirLin=nil, error = 6"},
}), [](const auto& i) { return std::string(i.param.function); });

struct LockCase {
  const char* name;
  int failingWait;  // index of the wait that fails
  bool linear;
  std::u16string reason;
};

class LockWaitFails : public TransientRun, public ::testing::WithParamInterface<LockCase> {};

// Tests that a failed wait for the solver lock ends the run with a text naming the call.
TEST_P(LockWaitFails, EndsWithAText) {
  const LockCase& c = GetParam();
  if (c.linear) params.set(param::Mode, 2.0);
  w.lockWaits.assign(static_cast<size_t>(c.failingWait) + 1, LockWait::Acquired);
  w.lockWaits.back() = LockWait::Failed;
  EXPECT_EQ(go(), RunEnd::Reported);
  EXPECT_EQ(message, u"Meter Ins1:" + c.reason);
  EXPECT_EQ(w.lockCalls, c.failingWait + 1);
}

INSTANTIATE_TEST_SUITE_P(Engine, LockWaitFails, ::testing::ValuesIn(std::vector<LockCase>{
    {"Newton", 0, false, u"Solver lock wait failed before Newton"},
    {"FuncCompo", 1, false, u"Solver lock wait failed before FuncCompo"},
    {"CalCirLin", 2, true, u"Solver lock wait failed before CalCirLin"},
}), [](const auto& i) { return std::string(i.param.name); });

// Tests that an abandoned lock is owned: the call is made and the lock released after it.
TEST_F(TransientRun, AbandonedLockIsOwned) {
  w.lockWaits = {LockWait::Abandoned, LockWait::Abandoned};
  go();
  EXPECT_EQ(end, RunEnd::Reported);
  EXPECT_EQ(w.points.size(), 5u);
  EXPECT_EQ(w.count("Newton"), 5);
}

// Tests that an exception out of a solver call releases the lock and ends the run with a
// text that names the call.
TEST_F(TransientRun, SolverExceptionReleasesTheLock) {
  w.funcCompo = [&](TBlockPar&, uint16_t, int32_t, int32_t) -> Update {
    if (pointNow() == 2) throw std::runtime_error("boom");
    return Update{};
  };
  EXPECT_EQ(go(), RunEnd::Fault);
  EXPECT_EQ(w.host, (std::vector<HostText>{{u"0101;Kavorel.dll;FuncCompo failed: boom", 0}}));
  EXPECT_EQ(w.points.size(), 1u);
  EXPECT_FALSE(endOfRunRan());
  EXPECT_FALSE(w.lockHeld);
  EXPECT_EQ(w.violations, 0);
  EXPECT_EQ(w.panel1, u"FuncCompo failed: boom");  // the window stays on and says why
}

// Tests that the block's NumLg follows a change of language during the run: the engine
// reads the interface language at every solver call, not once at the start.
TEST_F(TransientRun, LanguageIsReadAtEveryCall) {
  w.newton = [&](TBlockPar&) {
    if (pointNow() == 2) w.language = 12;
    return false;
  };
  go();
  ASSERT_GE(w.newtonCalls.size(), 3u);
  EXPECT_EQ(w.newtonCalls[0].NumLg, 9);
  EXPECT_EQ(w.newtonCalls.back().NumLg, 12);
}

// Tests that the solver functions are looked up in the library the host names at each
// call: a telquard.dll handed over while the meter runs is searched afresh, so a function
// it lacks is missed although the first library's address is still known.
TEST_F(TransientRun, SolverFunctionsFollowTheLibraryHandle) {
  w.newton = [&](TBlockPar&) {
    if (pointNow() == 2) {
      w.telquard = 0x7e2;
      w.missingFunctions = {"FuncCompo"};
    }
    return false;
  };
  EXPECT_EQ(go(), RunEnd::MissingFunction);
  EXPECT_EQ(w.host, (std::vector<HostText>{{u"0101;Drelix.dll; FuncCompo=nil, error = 9", 0}}));
  EXPECT_EQ(w.points.size(), 1u);
}

// ---- Assembly, parameters, the texts of a normal end -------------------------------------

// Tests that an assembly failure ends through the end-of-run routine with its text and an
// aborted assembly ends at once.
TEST_F(TransientRun, AssemblyOutcomes) {
  w.circuitScript.outcome = circuit::Outcome::Failed;
  w.circuitScript.s1 = u"Error cyclomatic matrix";
  EXPECT_EQ(go(), RunEnd::Reported);
  EXPECT_EQ(message, u"Meter Ins1:Error cyclomatic matrix");
  EXPECT_FALSE(w.logged("MathLock"));

  EXPECT_EQ(w.panel1, u"Error cyclomatic matrix");

  w.log.clear();
  w.circuitScript.outcome = circuit::Outcome::Aborted;
  w.circuitScript.s1.clear();
  EXPECT_EQ(go(), RunEnd::Aborted);
  EXPECT_EQ(w.log, (std::vector<std::string>{"assemble(transient)"}));

  // Aborted by a fault inside a component's call: the window stays on and says why.
  w.log.clear();
  w.circuitScript.s1 = u"RInCompo failed: exception 0xC0000005 at 0x0000000000000010";
  EXPECT_EQ(go(), RunEnd::Aborted);
  EXPECT_EQ(w.log, (std::vector<std::string>{"assemble(transient)",
                                             "panel1:RInCompo failed: exception 0xC0000005 at 0x0000000000000010"}));
}

struct NormalEndCase {
  const char* name;
  double journal;
  bool allume;
  std::vector<std::string> tail;  // the log from the last point on
};

class NormalEnd : public TransientRun, public ::testing::WithParamInterface<NormalEndCase> {};

// Tests the order of a normal end and the texts the host receives, with and without the
// journal flag and the external time base.
TEST_P(NormalEnd, TextsAndOrder) {
  const NormalEndCase& c = GetParam();
  params.set(param::Journal, c.journal);
  w.allumeField = c.allume;
  go();
  ASSERT_GE(w.log.size(), c.tail.size());
  std::vector<std::string> tail(w.log.end() - static_cast<long>(c.tail.size()), w.log.end());
  EXPECT_EQ(tail, c.tail);
  EXPECT_EQ(w.panel, u"End 22/12/2026 time 19:03:43");
}

const std::string kJournal = "host:0132;Kavorel.dll;" + narrow(World::clock(6e-3)) + "*Meter Ins1:Time reached 19:03:43";
const std::string kEnd = "host:0101;Kavorel.dll;End 22/12/2026 time 19:03:43";

INSTANTIATE_TEST_SUITE_P(Engine, NormalEnd, ::testing::ValuesIn(std::vector<NormalEndCase>{
    {"Journal", 1.0, false, {"0x400", "panel:Standard end", "powerOff", "panel:End 22/12/2026 time 19:03:43", kJournal, "cursor", kEnd}},
    {"NoJournal", 0.0, false, {"0x400", "panel:Standard end", "powerOff", "panel:End 22/12/2026 time 19:03:43", "cursor"}},
    {"JournalNotExactlyOne", 1.5, false, {"panel:End 22/12/2026 time 19:03:43", "cursor"}},
    {"ExternalTimeBase", 1.0, true, {kJournal, "0x402(0)", "cursor", kEnd}},
}), [](const auto& i) { return std::string(i.param.name); });

// Tests that a parameter vector too short for the engine's elements reads them as 0: no
// iterations, no journal, factor 0.
TEST_F(TransientRun, ShortParameterVector) {
  test::Params few(2);
  few.set(param::VTa, 0.5);
  rec.Parms = few.v.var();
  go();
  EXPECT_EQ(end, RunEnd::Reported);
  EXPECT_EQ(w.points, std::vector<float>(5, 0.0f));
  EXPECT_FALSE(w.logged("Newton"));
  EXPECT_TRUE(w.host.empty());
  EXPECT_EQ(rec.VTa, 0.5);
}

// Tests the engine's rounding of parameter elements.
TEST(CeilInt32, Table) {
  const std::vector<std::pair<double, int32_t>> rows = {
      {4.2, 5}, {4.0, 4}, {-0.5, 0}, {0.0, 0}, {-4.2, -4}, {NAN, 0},
      {1e30, INT32_MAX}, {-1e30, INT32_MIN}, {INFINITY, INT32_MAX}};
  for (const auto& [x, n] : rows) EXPECT_EQ(ceilInt32(x), n) << x;
}

}  // namespace
}  // namespace kv
