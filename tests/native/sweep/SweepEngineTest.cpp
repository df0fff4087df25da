// Tests of the frequency-response engine's sweep over a scripted solver and a recording
// window: the 120 points and their frequencies, 0 Hz mode, the Lineaire switch, the
// message encoding, stop requests, missing functions and the texts of its ends.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <stdexcept>

#include "tests/native/engine/EngineWorld.h"

namespace kv {
namespace {

using test::Element;
using test::HostText;
using test::World;

struct SweepRun : ::testing::Test {
  World w;
  test::WorldScope scope{w};
  test::Params params;
  TFVarDll rec{};
  RunEnd end{};
  std::u16string message;

  SweepRun() {
    params.set(param::Journal, 1);
    rec.FParms = params.v.var();
    rec.Fq = 1000;  // range 1: "hz"
    rec.iHaut = 3;
    w.lineaireBox = true;
  }
  RunEnd go() {
    SweepEngine engine(rec, w, w, w);
    end = engine.execute();
    message = engine.message();
    EXPECT_FALSE(w.lockHeld);
    EXPECT_EQ(w.violations, 0);
    EXPECT_EQ(w.log.back(), "engineEnded");  // on every way out
    return end;
  }
  int pointNow() const { return static_cast<int>(w.sweepPoints.size()) + 1; }
};

const std::string kEnd = "host:0101;Kavorel.dll;End 22/12/2026 time 19:03:43";

// Tests that a sweep hands over exactly 120 points and that the 120th is drawn before the
// end notice, with the journal line of a normal end.
TEST_F(SweepRun, OneHundredTwentyPointsThenTheEnd) {
  EXPECT_EQ(go(), RunEnd::Reported);
  ASSERT_EQ(w.sweepPoints.size(), 120u);
  const std::vector<std::string> tail(w.log.end() - 9, w.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
      "CalCirLin", "0x400", "panel:Standard end", "powerOff", "panel:End 22/12/2026 time 19:03:43",
      "host:0132;Kavorel.dll;*Meter Ins1:Time reached 19:03:43", "cursor", kEnd, "engineEnded"}));
  EXPECT_EQ(message, u"Meter Ins1:Time reached");
}

// Tests the end without the journal flag: the panel shows the notice, the host gets nothing.
TEST_F(SweepRun, NoJournal) {
  params.set(param::Journal, 0);
  go();
  EXPECT_TRUE(w.host.empty());
  EXPECT_EQ(w.panel, u"End 22/12/2026 time 19:03:43");
}

struct FrequencyCase {
  const char* name;
  bool linear;
  double Fq;
  int32_t iHaut;
  double first, second, last;
};

class Frequencies : public SweepRun, public ::testing::WithParamInterface<FrequencyCase> {};

// Tests the frequencies of the sweep: linear increments of (Fq − 1)/120, logarithmic
// factors of 10^(iHaut/120), also for range fields that are still 0.
TEST_P(Frequencies, OfThePoints) {
  const FrequencyCase& c = GetParam();
  w.lineaireBox = c.linear;
  rec.Fq = c.Fq;
  rec.iHaut = c.iHaut;
  go();
  ASSERT_EQ(w.frequencies.size(), 120u);
  EXPECT_DOUBLE_EQ(w.frequencies[0], c.first);
  EXPECT_NEAR(w.frequencies[1], c.second, 1e-9 * std::fabs(c.second));
  EXPECT_NEAR(w.frequencies[119], c.last, 1e-9 * std::fabs(c.last));
}

INSTANTIATE_TEST_SUITE_P(Sweep, Frequencies, ::testing::ValuesIn(std::vector<FrequencyCase>{
    {"LinearHz", true, 1000, 3, 1, 9.325, 991.675},
    {"LogHz", false, 1000, 3, 1, 1.0592537251772889, 944.0608762859234},   // 10^2.975
    {"LinearRangeZero", true, 0, 0, 1, 1 - 1.0 / 120, 1.0 / 120},
    {"LogRangeZero", false, 0, 0, 1, 1, 1},
    {"LogKhz", false, 1e6, 6, 1, std::pow(10, 0.05), std::pow(10, 5.95)},
}), [](const auto& i) { return std::string(i.param.name); });

// Tests that the step stays as set up when Lineaire is switched mid-sweep: a linear sweep
// switched to logarithmic multiplies by 8.325 at every remaining point.
TEST_F(SweepRun, LineaireToggledMidSweep) {
  w.onPoint = [&] { if (w.sweepPoints.size() == 2) w.lineaireBox = false; };
  go();
  ASSERT_EQ(w.frequencies.size(), 120u);
  EXPECT_DOUBLE_EQ(w.frequencies[1], 9.325);
  EXPECT_DOUBLE_EQ(w.frequencies[2], 9.325 * 8.325);
  EXPECT_DOUBLE_EQ(w.frequencies[3], 9.325 * 8.325 * 8.325);
  EXPECT_EQ(rec.Dt, 8.325);
}

// Tests that the range fields are read once: a range change mid-sweep keeps the step.
TEST_F(SweepRun, RangeChangeKeepsTheStep) {
  w.onPoint = [&] { rec.Fq = 1e6; rec.iHaut = 6; };
  go();
  EXPECT_NEAR(w.frequencies[119], 991.675, 1e-9);
}

// Tests 0 Hz mode from the point where element 19 = 2.0 is seen.
TEST_F(SweepRun, ZeroHertzFromThePointSeen) {
  w.onPoint = [&] { if (w.sweepPoints.size() == 3) params.set(param::Mode, 2.0); };
  go();
  ASSERT_EQ(w.frequencies.size(), 120u);
  EXPECT_DOUBLE_EQ(w.frequencies[2], 1 + 2 * 8.325);
  for (size_t k = 3; k < 120; ++k) EXPECT_EQ(w.frequencies[k], 0.0) << k;
  EXPECT_EQ(rec.Dt, 0.0);
}

// Tests the block before each solve and the message encoding of re and im.
TEST_F(SweepRun, BlockAndMessage) {
  params.set(param::VPci, 0.5).set(param::Auto, 1).set(param::VTa, 3);
  w.circuitScript.elements = {Element{}, Element{}};
  w.circuitScript.JCompo = 1;
  std::vector<TBlockPar> blocks;  // only the values: the arrays are gone after the run
  std::vector<double> par2;
  w.calCirLin = [&](TBlockPar& b, double f) {
    blocks.push_back(b);
    par2.push_back(*test::branchArray(b.Par2).at(0));
    // Arrays arrive cleared; the meter's branch 1 gets 2 − 3j.
    auto av = test::branchArray(b.Am), aj = test::branchArray(b.Aj);
    if (*av.at(1) != 0 || *aj.at(1) != 0) ADD_FAILURE() << "not cleared at " << f;
    av.write(1, 2.0);
    aj.write(1, -3.0);
    return 0;
  };
  go();
  ASSERT_EQ(blocks.size(), 120u);
  const TBlockPar& b = blocks[5];
  EXPECT_EQ(b.j, 1);
  EXPECT_EQ(b.iB, 1);
  EXPECT_EQ(b.T, 0.0);
  EXPECT_EQ(b.Dxt, 0.0);
  EXPECT_EQ(b.Err, 1);
  EXPECT_EQ(b.Auto, 1);
  EXPECT_EQ(b.Ni, 0);
  EXPECT_EQ(b.VPci, 0.5);
  EXPECT_EQ(b.VTa, 3.0);
  EXPECT_EQ(b.Termine, reinterpret_cast<uintptr_t>(&w.stopFlag));
  EXPECT_EQ(par2[5], 3.0);
  const auto [wParam, lParam] = w.sweepPoints[5];
  EXPECT_EQ(wParam, uint64_t{std::bit_cast<uint32_t>(2.0f)});
  EXPECT_EQ(lParam, int64_t{static_cast<int32_t>(std::bit_cast<uint32_t>(-3.0f))});
  EXPECT_LT(lParam, 0);  // sign-extended
}

// Tests that a meter without a branch sends 0 + 0j.
TEST_F(SweepRun, MeterWithoutBranch) {
  w.circuitScript.elements = {Element{.branch = false}, Element{}};
  w.calCirLin = [](TBlockPar& b, double) {
    test::branchArray(b.Am).write(0, 1.0);
    return 0;
  };
  go();
  ASSERT_EQ(w.sweepPoints.size(), 120u);
  EXPECT_EQ(w.sweepPoints[7], (std::pair<uint64_t, int64_t>{0, 0}));
}

// Tests that a failing solve ends the sweep with a text naming the call, point and result.
TEST_F(SweepRun, CalCirLinFails) {
  w.circuitScript.s1 = u"left by the assembly";
  w.calCirLin = [&](TBlockPar&, double) { return pointNow() == 17 ? 3 : 0; };
  EXPECT_EQ(go(), RunEnd::Reported);
  EXPECT_EQ(w.sweepPoints.size(), 16u);
  EXPECT_EQ(message, u"Meter Ins1:CalCirLin error 3 at point 17 (1.342E+02 Hz)");  // 1 + 16 · 8.325
  EXPECT_EQ(w.host.front().text, u"0132;Kavorel.dll;*Meter Ins1:CalCirLin error 3 at point 17 (1.342E+02 Hz) 19:03:43");
  EXPECT_EQ(w.panel1, u"CalCirLin error 3 at point 17 (1.342E+02 Hz)");  // the window says why
}

TEST(CalCirLinFailure, Text) {
  EXPECT_EQ(calCirLinFailure(3, 17, 14.79), u"CalCirLin error 3 at point 17 (1.479E+01 Hz)");
  EXPECT_EQ(calCirLinFailure(-1, 1, 0.0), u"CalCirLin error -1 at point 1 (0.000E+00 Hz)");
}

// Tests the stop request at the top of a point (silent) and after a solve (the point is
// not sent; end notice without a journal line).
TEST_F(SweepRun, StopAtTheTop) {
  w.onPoint = [&] { if (w.sweepPoints.size() == 4) w.stop(); };
  EXPECT_EQ(go(), RunEnd::Stopped);
  EXPECT_EQ(w.sweepPoints.size(), 4u);
  EXPECT_FALSE(w.logged("powerOff"));
}

TEST_F(SweepRun, StopSeenAfterTheSolve) {
  w.circuitScript.s1 = u"left by the assembly";
  w.calCirLin = [&](TBlockPar&, double) {
    if (pointNow() == 9) w.stop();
    return 0;
  };
  EXPECT_EQ(go(), RunEnd::Reported);
  EXPECT_EQ(w.sweepPoints.size(), 8u);
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(w.host, (std::vector<HostText>{{u"0101;Kavorel.dll;End 22/12/2026 time 19:03:43", 3}}));
}

struct MissingCase {
  const char* name;
  std::set<std::string> missing;
  circuit::Outcome assembly;
  std::vector<HostText> host;
  RunEnd end;
};

class Missing : public SweepRun, public ::testing::WithParamInterface<MissingCase> {};

// Tests the missing-function ends: the text goes to the host with kind 0 and the window
// stays on. The assembly's own text (error 14) is the assembly's to send.
TEST_P(Missing, TextAndWindowStaysOn) {
  const MissingCase& c = GetParam();
  w.missingFunctions = c.missing;
  w.circuitScript.outcome = c.assembly;
  if (c.assembly == circuit::Outcome::Aborted) w.sendToHost(u"0101;Kavorel.dll;CycMat=nil, error = 14", 0);
  EXPECT_EQ(go(), c.end);
  EXPECT_EQ(w.host, c.host);
  EXPECT_FALSE(w.logged("powerOff"));
  EXPECT_TRUE(w.sweepPoints.empty());
}

INSTANTIATE_TEST_SUITE_P(Sweep, Missing, ::testing::ValuesIn(std::vector<MissingCase>{
    {"CycMat", {}, circuit::Outcome::Aborted, {{u"0101;Kavorel.dll;CycMat=nil, error = 14", 0}}, RunEnd::Aborted},
    {"MathLock", {"MathLock"}, circuit::Outcome::Complete, {{u"0101;Kavorel.dll;MathLock=nil, error = 15", 0}}, RunEnd::MissingFunction},
    {"CalCirLin", {"CalCirLin"}, circuit::Outcome::Complete, {{u"0101;Kavorel.dll;CalCirLin=nil, error = 16", 0}}, RunEnd::MissingFunction},
}), [](const auto& i) { return std::string(i.param.name); });

// Tests the failed and abandoned waits for the solver lock and an exception in the solve.
TEST_F(SweepRun, LockAndFault) {
  w.lockWaits = {LockWait::Abandoned, LockWait::Acquired, LockWait::Failed};
  EXPECT_EQ(go(), RunEnd::Reported);
  EXPECT_EQ(w.sweepPoints.size(), 2u);
  EXPECT_EQ(message, u"Meter Ins1:Solver lock wait failed before CalCirLin at point 3");

  World w2;
  test::WorldScope scope2{w2};
  w2.calCirLin = [](TBlockPar&, double) -> int32_t { throw std::runtime_error("singular"); };
  SweepEngine engine(rec, w2, w2, w2);
  EXPECT_EQ(engine.execute(), RunEnd::Fault);
  EXPECT_FALSE(w2.lockHeld);
  EXPECT_EQ(w2.host, (std::vector<HostText>{{u"0101;Kavorel.dll;CalCirLin failed: singular", 0}}));
  EXPECT_EQ(w2.log.back(), "engineEnded");
}

// Tests an assembly failure: its text through the end-of-run routine.
TEST_F(SweepRun, AssemblyFailure) {
  w.circuitScript.outcome = circuit::Outcome::Failed;
  w.circuitScript.s1 = u"! Error SetLength TA";
  EXPECT_EQ(go(), RunEnd::Reported);
  EXPECT_EQ(w.host.front().text, u"0132;Kavorel.dll;*Meter Ins1:! Error SetLength TA 19:03:43");
  EXPECT_FALSE(w.logged("MathLock"));
}

}  // namespace
}  // namespace kv
