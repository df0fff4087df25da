// Tests of the time-domain engine in Kavorel.dll against a scripted solver: the time line
// and the end of a run, step subdivision, the update passes, missing solver functions,
// the linear mode, pause and power-off during a run, and two meters sharing the solver.
// Every run goes through the meter window as a host drives it; the texts are checked as
// the host receives them.
#include <memory>

#include "EngineHarness.h"
#include "timemeter/core/Scales.h"
#include "ui/ControlIds.h"

namespace tengine {
namespace {

namespace id = kv::ui::tmesure;
using tscript::Config;
using tscript::Entry;
using tscript::Fn;

// One scripted component in a loop with the meter.
const char* kLoop = "scripted loop\nR1 a 0 1k\nVINS1 a 0 0\n.end\n";
// Two meters in series with one scripted component.
const char* kTwoMeters = "two meters\nR1 a 0 1k\nVINS1 a b 0\nVINS2 b 0 0\n.end\n";

constexpr int kBranches = 2;  // the scripted element and the meter

std::vector<Entry> only(const std::vector<Entry>& log, Fn fn) {
  std::vector<Entry> out;
  for (const Entry& e : log)
    if (e.fn == fn) out.push_back(e);
  return out;
}

int knobOf(double secondsPerDivision) {
  for (int32_t i = 0; i < kv::kOwnTimeBases; ++i)
    if (const kv::TimeBaseRow* r = kv::timeBaseRow(i); r && r->secondsPerDivision == secondsPerDivision)
      return i == 0 ? 2 : i * 4;
  return -1;
}

Config withMessage(Config c, const char16_t* text) {
  for (int i = 0; i < tscript::kMessageUnits - 1 && text[i]; ++i) c.message[i] = text[i];
  return c;
}

class ScriptedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(circuit.error.empty()) << circuit.error;
    meter = circuit.open(0);
    ASSERT_NE(meter, nullptr);
    am = control(meter, id::AM);
    pause = control(meter, id::Pause);
    tap = std::make_unique<PointTap>(meter);
    external(1.0);
    setEndTime(meter, L"00:00:00:120000");  // three points at 1 s per division
  }
  void TearDown() override {
    if (meter && IsWindow(meter) && isDown(am)) click(am);
    settle(callers(solver.log()));
    tap.reset();
    EXPECT_TRUE(closeMeter(meter));
  }
  void external(double secondsPerDivision) {
    circuit.parms[kv::param::ExternalTimeBase] = secondsPerDivision;
    turnTo(control(meter, id::Temps), 0);
  }
  // Clears what the last run left and configures the solver.
  void prepare(const Config& c, Solver variant = Solver::Scripted) {
    solver = script(variant);
    solver.configure(c);
    host().clear();
    tap->points.clear();
  }
  std::vector<std::wstring> journal() const { return host().texts(0); }

  HostCircuit circuit{kLoop, Solver::Scripted};
  HWND meter = nullptr, am = nullptr, pause = nullptr;
  std::unique_ptr<PointTap> tap;
  Script solver;
};

// ---- The time line and the end of a run ----------------------------------------------

struct EndCase {
  const char* name;
  bool externalBase;
  double perDivision;
  const wchar_t* end;
  bool journal;
  size_t points;
};

const EndCase kEndCases[] = {
    // 30 additions of 1/30 s stay below 1 s: the 30th point lies at 1 s.
    {"ExternalOneSecond", true, 1.0, L"00:00:01:000000", true, 30},
    {"KnobOneSecond", false, 1.0, L"00:00:01:000000", true, 30},
    // 30 additions of 1/30 ms exceed 1 ms: the run ends after 29 points.
    {"KnobOneMillisecond", false, 1e-3, L"00:00:00:001000", true, 29},
    {"JournalOff", false, 1e-3, L"00:00:00:001000", false, 29},
};

class EndTime : public ScriptedRun, public ::testing::WithParamInterface<EndCase> {};

// Tests the points of a run to its end time: one Newton solve per point at the end of its
// step, the current sent with every point, and the journal line and end notice as the host
// receives them (with the journal flag), or the end notice in the status bar only.
TEST_P(EndTime, PointsAndEndTexts) {
  const EndCase& c = GetParam();
  if (c.externalBase) {
    external(c.perDivision);
  } else {
    turnTo(control(meter, id::Temps), knobOf(c.perDivision));
  }
  circuit.parms[kv::param::Journal] = c.journal ? 1.0 : 0.0;
  setEndTime(meter, c.end);
  prepare(Config{});
  ASSERT_TRUE(runToEnd(meter));
  if (c.journal) {
    ASSERT_TRUE(pumpUntil([] { return host().texts(3).size() == 2; }));
  }

  // Point p at the accumulated time p · Dt / 30; the current is the scripted 1 A/s × t.
  ASSERT_EQ(tap->points.size(), c.points);
  EXPECT_EQ(tap->timeBaseChecks, static_cast<int>(c.points));  // 0x401 before every point
  double t = c.perDivision / 30;
  const std::vector<Entry> newton = only(solver.log(), Fn::Newton);
  ASSERT_EQ(newton.size(), c.points);
  for (size_t p = 0; p < c.points; ++p, t += c.perDivision / 30) {
    SCOPED_TRACE(p + 1);
    EXPECT_EQ(tap->points[p], static_cast<float>(t));
    EXPECT_EQ(newton[p].Dxt, t);
    EXPECT_EQ(newton[p].iB, 1);
    EXPECT_EQ(newton[p].Ni, 1);
    EXPECT_DOUBLE_EQ(newton[p].T, c.perDivision / 30);
    EXPECT_EQ(newton[p].termine, 0);
  }
  EXPECT_EQ(only(solver.log(), Fn::FuncCompo).size(), c.points * 2 * kBranches);

  const std::wstring end = panel(meter, 0);
  EXPECT_EQ(end.rfind(L"End ", 0), 0u);
  EXPECT_NE(end.find(L" time "), std::wstring::npos);
  EXPECT_FALSE(isDown(am));
  EXPECT_FALSE(IsWindowEnabled(pause));
  const std::vector<WPARAM> notices = c.externalBase ? std::vector<WPARAM>{1, 0} : std::vector<WPARAM>{};
  EXPECT_EQ(host().wParamsOf(0x402), notices);
  if (c.journal) {
    // Stamped with Dxt as the run left it: one step past the last point.
    ASSERT_EQ(journal().size(), 1u);
    EXPECT_TRUE(isJournalLine(journal()[0], journalHead(meter, t, L"Time reached")));
    EXPECT_EQ(host().texts(3).back(), kNotice + end);
  } else {
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(host().texts(3).size(), 1u);  // the start notice only
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, EndTime, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Subdivision ------------------------------------------------------------------------

// Tests that a point whose Newton solve fails is solved again from its start in 2 and
// then 4 sub-steps ending at the point, that the next point starts with one step again,
// and that only the last sub-step of a point relays the component's messages.
TEST_F(ScriptedRun, SubdivisionSolvesThePointInFourSubSteps) {
  circuit.parms[kv::param::MaxSubSteps] = 4.2;  // ⌈4.2⌉ = 5: 2 and 4 sub-steps, not 8
  Config c = withMessage(Config{}, u"m;");
  c.newtonFails[0] = 2;  // point 2 in one step
  c.newtonFails[1] = 4;  // its second half-step
  c.newtonFailCount = 2;
  prepare(c);
  ASSERT_TRUE(runToEnd(meter));
  ASSERT_TRUE(pumpUntil([] { return host().texts(3).size() == 2; }));

  const double p = 1.0 / 30, p2 = p + p, h2 = 1.0 / 60, h4 = 1.0 / 120;
  struct Call {
    int iB;
    double T, Dxt;
  };
  const Call expected[] = {
      {1, p, p},                                        // point 1
      {1, p, p2},                                       // point 2: fails
      {2, h2, p2 - h2}, {2, h2, p2 - h2 + h2},          // halves: the second fails
      {4, h4, p2 - 3 * h4}, {4, h4, p2 - 3 * h4 + h4},  // quarters from the point's start
      {4, h4, p2 - 3 * h4 + h4 + h4}, {4, h4, p2 - 3 * h4 + h4 + h4 + h4},
      {1, p, p2 + p},                                   // point 3 in one step again
  };
  const std::vector<Entry> newton = only(solver.log(), Fn::Newton);
  ASSERT_EQ(newton.size(), std::size(expected));
  for (size_t i = 0; i < newton.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(newton[i].iB, expected[i].iB);
    EXPECT_DOUBLE_EQ(newton[i].T, expected[i].T);
    EXPECT_NEAR(newton[i].Dxt, expected[i].Dxt, 1e-15);
  }
  ASSERT_EQ(tap->points.size(), 3u);
  EXPECT_FLOAT_EQ(tap->points[1], static_cast<float>(p2));

  // One message per point, from its last sub-step; then the end.
  const std::vector<std::wstring> lines = journal();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(isJournalLine(lines[0], journalHead(meter, p, L"m")));
  EXPECT_TRUE(isJournalLine(lines[1], journalHead(meter, newton[7].Dxt, L"m")));
  EXPECT_TRUE(isJournalLine(lines[2], journalHead(meter, p2 + p, L"m")));
  EXPECT_TRUE(isJournalLine(lines[3], journalHead(meter, p2 + p + p, L"Time reached")));
}

struct SubStepLimit {
  const char* name;
  double maxSubSteps;
  std::vector<int> fails;
  size_t newtonCalls;
  size_t points;
};

class TooManySubSteps : public ScriptedRun, public ::testing::WithParamInterface<SubStepLimit> {};

// Tests that a sub-step failing once more than the limit allows ends the run with text 104.
TEST_P(TooManySubSteps, EndsWithNumberOfPointsReached) {
  const SubStepLimit& s = GetParam();
  circuit.parms[kv::param::MaxSubSteps] = s.maxSubSteps;
  Config c;
  for (int f : s.fails) c.newtonFails[c.newtonFailCount++] = f;
  prepare(c);
  ASSERT_TRUE(runToEnd(meter));
  ASSERT_TRUE(pumpUntil([] { return host().texts(3).size() == 2; }));
  EXPECT_EQ(only(solver.log(), Fn::Newton).size(), s.newtonCalls);
  EXPECT_EQ(tap->points.size(), s.points);
  ASSERT_FALSE(journal().empty());
  const Entry last = only(solver.log(), Fn::Newton).back();
  EXPECT_TRUE(isJournalLine(journal().back(), journalHead(meter, last.Dxt, L"Number of points reached")));
  EXPECT_FALSE(isDown(am));
  // The window shows why the run ended: the end notice in panel 0, the reason in panel 1.
  EXPECT_EQ(panel(meter, 0).rfind(L"End ", 0), 0u);
  EXPECT_EQ(panel(meter, 1), L"Number of points reached");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, TooManySubSteps,
    ::testing::Values(SubStepLimit{"NoSubdivision", 1.0, {1}, 1, 0},
                      // point 2: one step, halves, quarters; the third quarter fails: 8 > 5
                      SubStepLimit{"EighthsRefused", 4.2, {2, 4, 7}, 7, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Update passes ----------------------------------------------------------------------

struct UpdateCase {
  const char* name;
  int16_t code5, code6;
  uint16_t failPass;
  const wchar_t* reason;  // null: the run reaches its end time
};

const UpdateCase kUpdateCases[] = {
    {"CodeZero", 0, 4, 0, L"Return Ok error:0"},
    {"NegativeCode", 3, -2, 0, L"Return Ok error:-2"},
    {"SecondPassFails", 3, 4, 6, L"CalCompo error6-1234"},
    {"FirstPassFails", 3, 4, 5, L"CalCompo error5-1234"},
    {"CodesOneAndTwo", 1, 2, 0, nullptr},
};

class UpdatePass : public ScriptedRun, public ::testing::WithParamInterface<UpdateCase> {};

// Tests the update codes and a failing FuncCompo: the reason in the journal at the first
// point, the window off; codes 1 to 4 let the run go on.
TEST_P(UpdatePass, CodesAndFailures) {
  const UpdateCase& u = GetParam();
  Config c;
  c.code5 = u.code5;
  c.code6 = u.code6;
  c.failPass = u.failPass;
  prepare(c);
  ASSERT_TRUE(runToEnd(meter));
  ASSERT_TRUE(pumpUntil([] { return host().texts(3).size() == 2; }));
  ASSERT_EQ(journal().size(), 1u);
  if (u.reason) {
    EXPECT_TRUE(tap->points.empty());
    EXPECT_TRUE(isJournalLine(journal()[0], journalHead(meter, 1.0 / 30, u.reason)));
  } else {
    EXPECT_EQ(tap->points.size(), 3u);
    EXPECT_TRUE(isJournalLine(journal()[0], journalHead(meter, 4.0 / 30, L"Time reached")));
  }
  EXPECT_FALSE(isDown(am));
}

INSTANTIATE_TEST_SUITE_P(Codes, UpdatePass, ::testing::ValuesIn(kUpdateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Missing solver functions -----------------------------------------------------------

struct MissingCase {
  const char* name;
  Solver variant;
  bool linear;
  const wchar_t* text;
};

// Tests that each missing solver function is reported to the host with its text and
// number, kind 0, and that the window stays on with its start notice.
TEST_F(ScriptedRun, MissingSolverFunctions) {
  const MissingCase cases[] = {
      {"MathLock", Solver::NoMathLock, false, L"0101;Drelix.dll; MathLock=nil, error = 7"},
      {"Newton", Solver::NoNewton, false, L"0101;Drelix.dll; Newton=nil, error = 8"},
      {"FuncCompo", Solver::NoFuncCompo, false, L"0101;Drelix.dll; FuncCompo=nil, error = 9"},
      {"CalCirLin", Solver::NoCalCirLin, true, L"0101;Kavorel.dll;CalCirLin=nil, error = 6"},
  };
  for (const MissingCase& m : cases) {
    SCOPED_TRACE(m.name);
    circuit.useSolver(m.variant);
    circuit.parms[kv::param::Mode] = m.linear ? 2.0 : 0.0;
    prepare(Config{}, m.variant);
    click(am);
    ASSERT_TRUE(pumpUntil([] { return !host().texts(0).empty(); }));
    pump();
    EXPECT_EQ(journal(), std::vector<std::wstring>{m.text});
    EXPECT_TRUE(isDown(am));
    EXPECT_EQ(panel(meter, 0).rfind(L"Start ", 0), 0u) << "the window stays on";
    EXPECT_EQ(host().texts(3).size(), 1u);  // no end notice
    EXPECT_TRUE(tap->points.empty());
    click(am);  // the user switches off
  }
  circuit.useSolver(Solver::Scripted);
  circuit.parms[kv::param::Mode] = 0.0;
  // The last engine has ended: a new run starts and reaches its end.
  prepare(Config{});
  EXPECT_TRUE(runToEnd(meter));
}

// ---- Linear mode ------------------------------------------------------------------------

// Tests the linear mode: one CalCirLin per point (whole circuit, one step, at the point's
// time); a failing solve shows 0 A and the run goes on to its end.
TEST_F(ScriptedRun, LinearMode) {
  circuit.parms[kv::param::Mode] = 2.0;
  for (const int32_t result : {0, 3}) {
    SCOPED_TRACE(result);
    Config c;
    c.calCirLinResult = result;
    prepare(c);
    ASSERT_TRUE(runToEnd(meter));
    ASSERT_TRUE(pumpUntil([] { return host().texts(3).size() == 2; }));
    const std::vector<Entry> lin = only(solver.log(), Fn::CalCirLin);
    ASSERT_EQ(lin.size(), 3u);
    EXPECT_TRUE(only(solver.log(), Fn::Newton).empty());
    EXPECT_TRUE(only(solver.log(), Fn::FuncCompo).empty());
    ASSERT_EQ(tap->points.size(), 3u);
    double t = 1.0 / 30;
    for (size_t p = 0; p < 3; ++p, t += 1.0 / 30) {
      EXPECT_EQ(lin[p].element, -1);  // the whole circuit
      EXPECT_EQ(lin[p].iB, 1);
      EXPECT_EQ(lin[p].Dxt, t);
      EXPECT_EQ(tap->points[p], result == 0 ? static_cast<float>(t) : 0.0f);
    }
    ASSERT_EQ(journal().size(), 1u);
    EXPECT_TRUE(isJournalLine(journal()[0], journalHead(meter, t, L"Time reached")));
  }
}

// ---- Pause and power-off during a run ---------------------------------------------------

// Tests the pause: the engine stops before its next solver call and makes none while
// paused; power-off ends the paused engine, whose remaining calls see the stop flag; a
// power-on right away starts the next engine only after that one has ended.
TEST_F(ScriptedRun, PauseThenPowerOffThenOnAgain) {
  Config c;
  c.clickAtNewton = 2;
  c.clickButton = pause;
  prepare(c);
  click(am);
  ASSERT_TRUE(pumpUntil([&] { return isDown(pause); }));
  const size_t atPause = solver.log().size();
  pumpRounds(40);
  EXPECT_EQ(solver.log().size(), atPause) << "a paused engine calls nothing";

  click(am);  // off: the paused engine is told to stop
  click(am);  // and on again at once
  ASSERT_TRUE(pumpUntil([&] { return !isDown(am) && panel(meter, 0).rfind(L"End ", 0) == 0; }));

  const std::vector<Entry> log = solver.log();
  ASSERT_GT(log.size(), atPause);
  const DWORD first = log.front().thread;
  size_t lastOld = 0, firstNew = log.size();
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].thread == first)
      lastOld = i;
    else if (firstNew == log.size())
      firstNew = i;
  }
  EXPECT_LT(lastOld, firstNew) << "the new engine started before the old one ended";
  // The old engine's calls after the pause: the update passes of point 2, stop flag set.
  EXPECT_EQ(lastOld + 1 - atPause, static_cast<size_t>(2 * kBranches));
  for (size_t i = atPause; i <= lastOld; ++i) EXPECT_EQ(log[i].termine, 1) << i;
  // The new run from its first point, three points to its end.
  std::vector<Entry> fresh(log.begin() + static_cast<std::ptrdiff_t>(firstNew), log.end());
  const std::vector<Entry> newton = only(fresh, Fn::Newton);
  ASSERT_EQ(newton.size(), 3u);
  EXPECT_EQ(newton[0].Dxt, 1.0 / 30);
  for (const Entry& e : fresh) EXPECT_EQ(e.termine, 0);
  EXPECT_EQ(tap->points.size(), 1u + 3u);
}

// Tests a power-off while the solver is inside Newton: that call sees the stop flag at
// once, the rest of the point's calls see it, the point is not drawn and the run ends
// silently (the window is off).
TEST_F(ScriptedRun, PowerOffInsideTheSolver) {
  Config c;
  c.clickAtNewton = 2;
  c.clickButton = am;
  prepare(c);
  click(am);
  ASSERT_TRUE(pumpUntil([&] { return !isDown(am); }));
  pumpRounds(10);
  const std::vector<std::wstring> journalAfterStop = journal();
  const size_t noticesAfterStop = host().texts(3).size();
  const std::wstring panelAfterStop = panel(meter, 0);
  // A power-on waits for the stopped engine: once this run is over, the first has ended.
  ASSERT_TRUE(runToEnd(meter));

  const std::vector<Entry> log = solver.log();
  ASSERT_GE(log.size(), 2u);
  const DWORD first = log.front().thread;
  std::vector<Entry> old;
  for (const Entry& e : log)
    if (e.thread == first) old.push_back(e);
  const std::vector<Entry> newton = only(old, Fn::Newton), passes = only(old, Fn::FuncCompo);
  ASSERT_EQ(newton.size(), 2u);
  EXPECT_EQ(newton[1].termine, 0);
  // Read again inside the same call, after the power-off: the flag the block points at is
  // the live stop request, not a copy the engine refreshes at its own tests.
  EXPECT_EQ(newton[1].termineAtEnd, 1);
  ASSERT_EQ(passes.size(), static_cast<size_t>(2 * 2 * kBranches));  // points 1 and 2
  for (size_t i = 0; i < passes.size(); ++i) EXPECT_EQ(passes[i].termine, i < 2 * kBranches ? 0 : 1) << i;
  EXPECT_EQ(tap->points.size(), 1u + 3u);  // point 1 of the stopped run, then the new run
  EXPECT_TRUE(journalAfterStop.empty());
  EXPECT_EQ(noticesAfterStop, 1u);  // the start notice only
  EXPECT_EQ(panelAfterStop.rfind(L"Start ", 0), 0u);
}

// Tests a window destroyed while its engine runs (its owner went first, no close): the
// engine is told to stop, its remaining calls see the stop flag, and it calls no more.
TEST_F(ScriptedRun, DestroyedWindowStopsItsEngine) {
  setEndTime(meter, L"00:00:00:000000");  // no end time
  prepare(Config{});
  click(am);
  ASSERT_TRUE(pumpUntil([&] { return only(solver.log(), Fn::Newton).size() >= 3; }));
  DestroyWindow(meter);
  ASSERT_FALSE(IsWindow(meter));
  // The log comes to rest once the engine has ended (a bounded wait for a broken run).
  size_t before = solver.log().size();
  bool resting = false;
  for (int i = 0; i < 100 && !resting; ++i) {
    pumpRounds(10);
    const size_t now = solver.log().size();
    resting = now == before;
    before = now;
  }
  EXPECT_TRUE(resting) << "the engine of a destroyed window goes on";
  pumpRounds(20);
  EXPECT_EQ(solver.log().size(), before);
}

// ---- Two meters -------------------------------------------------------------------------

// Tests two meters on one solver: a paused meter holds no solver lock, so the other runs
// to its end meanwhile; resumed, the first ends too; no two solver calls overlapped.
TEST(TwoScriptedMeters, APausedMeterHoldsUpNoOther) {
  HostCircuit circuit(kTwoMeters, Solver::Scripted);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  HWND a = circuit.open(0), b = circuit.open(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (HWND w : {a, b}) {
    turnTo(control(w, id::Temps), 0);
    setEndTime(w, L"00:00:00:490000");  // 14 points at 1 s per division: 14/30 < 0.49 < 15/30
  }
  Script solver = script(Solver::Scripted);
  Config c;
  c.clickAtNewton = 2;
  c.clickButton = control(a, id::Pause);
  solver.configure(c);
  host().clear();
  click(control(a, id::AM));
  ASSERT_TRUE(pumpUntil([&] { return isDown(control(a, id::Pause)); }));
  EXPECT_TRUE(runToEnd(b)) << "the second meter ran while the first was paused";
  EXPECT_TRUE(isDown(control(a, id::AM)));
  click(control(a, id::Pause));  // resume
  EXPECT_TRUE(pumpUntil([&] { return !isDown(control(a, id::AM)) && panel(a, 0).rfind(L"End ", 0) == 0; }));
  EXPECT_EQ(solver.overlaps(), 0);
  EXPECT_EQ(callers(solver.log()).size(), 2u);
  EXPECT_EQ(only(solver.log(), Fn::Newton).size(), 2u * 14u);
  settle(callers(solver.log()));
  EXPECT_TRUE(closeMeter(a));
  EXPECT_TRUE(closeMeter(b));
}

}  // namespace
}  // namespace tengine
