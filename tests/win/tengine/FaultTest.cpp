// Tests that a structured exception raised inside a call into another library (the
// solver's Newton, FuncCompo, CalCirLin and CycMat, a component's RInCompo, InitParCompo
// and CalCompo as the solver reaches it) ends the run with a text naming the call, leaves
// the solver lock free and the process alive, and that the window takes the next run.
// The faults are real: an access violation, a non-continuable 0x0EEDFADE raised as a
// host-built library raises its exceptions, and an integer division by zero.
#include <string>

#include "EngineHarness.h"
#include "ui/ControlIds.h"

namespace tengine {
namespace {

namespace tid = kv::ui::tmesure;
namespace fid = kv::ui::tfmesure;
using tscript::Config;
using tscript::FaultKind;
using tscript::Fn;

const char* kLoop = "scripted loop\nR1 a 0 1k\nVINS1 a 0 0\n.end\n";

struct FaultCase {
  const char* name;
  Fn in;
  FaultKind kind;
  bool linear;           // element 19 = 2.0: the point is solved by CalCirLin
  const wchar_t* named;  // the function the text names
  const wchar_t* code;   // the exception code as the text writes it
};

// The scripted library raised it: the text names it as the culprit, and the place in it.
std::wstring faultHead(const FaultCase& c) {
  return std::wstring(L"0101;Kavorel.dll;") + c.named + L" failed: exception 0x" + c.code +
         L" in tsolver_full.dll at tsolver_full.dll+0x";
}

// The solver lock is free: this thread can take it at once, and it was not abandoned.
bool lockIsFree(const Script& s) {
  auto mathLock = reinterpret_cast<uint64_t (*)()>(GetProcAddress(s.module, "MathLock"));
  if (!mathLock) return false;
  HANDLE m = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(mathLock()));
  if (WaitForSingleObject(m, 0) != WAIT_OBJECT_0) return false;
  ReleaseMutex(m);
  return true;
}

// The first text of kind 0 that starts with `head`, or empty.
std::wstring textStarting(const std::wstring& head) {
  for (const std::wstring& t : host().texts(0))
    if (t.rfind(head, 0) == 0) return t;
  return {};
}

class TimeMeterFault : public ::testing::TestWithParam<FaultCase> {};

// Tests one fault in the time-domain meter: the text names the call, kind 0; the lock is
// free; the window stays on with the reason in status panel 1 (the run ends without the
// end-of-run routine); power off and on again runs to the end; the window then closes.
TEST_P(TimeMeterFault, EndsTheRunAndTheWindowTakesTheNext) {
  const FaultCase& c = GetParam();
  HostCircuit circuit{kLoop, Solver::Scripted};
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::Mode] = c.linear ? 2.0 : 0.0;
  HWND meter = circuit.open(0);
  ASSERT_NE(meter, nullptr);
  HWND am = control(meter, tid::AM);
  setEndTime(meter, L"00:00:00:000100");

  Script solver = script(Solver::Scripted);
  Config config;
  config.faultIn = static_cast<uint8_t>(c.in);
  config.faultKind = static_cast<uint8_t>(c.kind);
  solver.configure(config);
  host().clear();
  const std::vector<DWORD> before = processThreads();
  click(am);
  const std::wstring head = faultHead(c);
  ASSERT_TRUE(pumpUntil([&] { return !textStarting(head).empty(); }))
      << "no fault text; panel 0: " << panel(meter, 0) << "; panel 1: " << panel(meter, 1)
      << "; texts: " << host().texts().size();
  settle(threadsSince(before));
  const std::wstring text = textStarting(head);
  EXPECT_GT(text.size(), head.size()) << "the text gives the address";
  // A call made for one element or component names it.
  if (c.in == Fn::FuncCompo || c.in == Fn::RInCompo || c.in == Fn::InitParCompo)
    EXPECT_EQ(text.substr(text.size() - 12), L", element R1") << std::string(text.begin(), text.end());
  EXPECT_TRUE(lockIsFree(solver));
  EXPECT_TRUE(isDown(am)) << "a fault leaves the window on";
  EXPECT_EQ(panel(meter, 1), text.substr(17)) << "panel 1 gives the reason";
  EXPECT_TRUE(host().texts(3).size() == 1) << "the start notice only";

  click(am);  // the user switches off, and on again: the next run works
  solver.configure(Config{});
  host().clear();
  EXPECT_TRUE(runToEnd(meter));
  EXPECT_TRUE(panel(meter, 1).empty());
  EXPECT_TRUE(textStarting(head).empty());
  settle(threadsSince(before));
  EXPECT_TRUE(closeMeter(meter));
}

INSTANTIATE_TEST_SUITE_P(Calls, TimeMeterFault, ::testing::ValuesIn(std::vector<FaultCase>{
    {"NewtonAccessViolation", Fn::Newton, FaultKind::AccessViolation, false, L"Newton", L"C0000005"},
    {"NewtonDelphi", Fn::Newton, FaultKind::Delphi, false, L"Newton", L"0EEDFADE"},
    {"NewtonDivide", Fn::Newton, FaultKind::IntegerDivide, false, L"Newton", L"C0000094"},
    {"NewtonPascal", Fn::Newton, FaultKind::Pascal, false, L"Newton", L"E0465043"},
    {"FuncCompoPascal", Fn::FuncCompo, FaultKind::Pascal, false, L"FuncCompo", L"E0465043"},
    {"FuncCompoAccessViolation", Fn::FuncCompo, FaultKind::AccessViolation, false, L"FuncCompo", L"C0000005"},
    {"FuncCompoDelphi", Fn::FuncCompo, FaultKind::Delphi, false, L"FuncCompo", L"0EEDFADE"},
    {"CalCirLinAccessViolation", Fn::CalCirLin, FaultKind::AccessViolation, true, L"CalCirLin", L"C0000005"},
    {"CalCirLinDelphi", Fn::CalCirLin, FaultKind::Delphi, true, L"CalCirLin", L"0EEDFADE"},
    // A component's CalCompo, reached through the solver: the text names the call we made.
    {"CalCompoAccessViolation", Fn::CalCompo, FaultKind::AccessViolation, false, L"Newton", L"C0000005"},
    {"CalCompoDelphi", Fn::CalCompo, FaultKind::Delphi, false, L"Newton", L"0EEDFADE"},
    {"CycMatAccessViolation", Fn::CycMat, FaultKind::AccessViolation, false, L"CycMat", L"C0000005"},
    {"CycMatDelphi", Fn::CycMat, FaultKind::Delphi, false, L"CycMat", L"0EEDFADE"},
    {"CycMatDivide", Fn::CycMat, FaultKind::IntegerDivide, false, L"CycMat", L"C0000094"},
    {"RInCompoAccessViolation", Fn::RInCompo, FaultKind::AccessViolation, false, L"RInCompo", L"C0000005"},
    {"InitParCompoDelphi", Fn::InitParCompo, FaultKind::Delphi, false, L"InitParCompo", L"0EEDFADE"},
}), [](const auto& i) { return std::string(i.param.name); });

// Tests a component's CalCompo faulting under the bench's real solver, with a structured
// exception of each kind and with a C++ exception: the solver's own guard catches it,
// names the library and the element in the journal at once, calls the component no more
// in that run (which ends through its end-of-run routine), and the next run with the
// same solver (the component sound again) completes.
TEST(BenchSolverFault, CalCompoFaultUnderTheRealSolver) {
  HostCircuit circuit{kLoop, Solver::Scripted};
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.useSolver(Solver::Bench);
  HWND meter = circuit.open(0);
  ASSERT_NE(meter, nullptr);
  HWND am = control(meter, tid::AM);
  setEndTime(meter, L"00:00:00:000100");
  Script component = script(Solver::Scripted);  // the scripted component's library
  struct Row {
    FaultKind kind;
    const wchar_t* says;
  };
  const Row rows[] = {
      {FaultKind::AccessViolation, L"CalCompo failed: exception 0xC0000005 in tsolver_full.dll at tsolver_full.dll+0x"},
      {FaultKind::Delphi, L"CalCompo failed: exception 0x0EEDFADE in tsolver_full.dll at tsolver_full.dll+0x"},
      {FaultKind::Pascal, L"CalCompo failed: exception 0xE0465043 in tsolver_full.dll at tsolver_full.dll+0x"},
      {FaultKind::Cxx, L"CalCompo failed: scripted throw (C++ exception in tsolver_full.dll), element R1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    Config c;
    c.faultIn = static_cast<uint8_t>(Fn::CalCompo);
    c.faultKind = static_cast<uint8_t>(row.kind);
    component.configure(c);
    host().clear();
    const std::vector<DWORD> before = processThreads();
    click(am);
    ASSERT_TRUE(pumpUntil([&] { return !isDown(am) && panel(meter, 0).rfind(L"End ", 0) == 0; }));
    settle(threadsSince(before));
    const std::wstring text = textStarting(L"0101;telquard.dll;Newton at t = ");
    EXPECT_NE(text.find(row.says), std::wstring::npos) << std::string(text.begin(), text.end());
    EXPECT_EQ(text.substr(text.size() - 12), L", element R1");
    EXPECT_TRUE(textStarting(L"0101;Kavorel.dll;Newton failed").empty()) << "the solver's guard caught it";
    EXPECT_EQ(component.calls(Fn::CalCompo), 1) << "not called again in the run";
  }
  component.configure(Config{});
  host().clear();
  const std::vector<DWORD> before = processThreads();
  click(am);
  ASSERT_TRUE(pumpUntil([&] { return !isDown(am) && panel(meter, 0).rfind(L"End ", 0) == 0; }));
  settle(threadsSince(before));
  EXPECT_TRUE(textStarting(L"0101;telquard.dll;").empty());
  bool timeReached = false;
  for (const std::wstring& t : host().texts(0)) timeReached |= t.find(L":Time reached ") != std::wstring::npos;
  EXPECT_TRUE(timeReached) << "the run after the faults reaches its end time";
  EXPECT_TRUE(closeMeter(meter));
}

// Tests that a run ending on an assembly failure shows its reason in status panel 1 of the
// time-domain window, beside the end notice in panel 0, whatever the journal flag.
TEST(RunEndReason, AssemblyFailureInPanelOne) {
  for (const double journal : {1.0, 0.0}) {
    SCOPED_TRACE(journal);
    HostCircuit circuit{kLoop, Solver::Scripted};
    ASSERT_TRUE(circuit.error.empty()) << circuit.error;
    circuit.parms[kv::param::Journal] = journal;
    // No library for the scripted component: the assembly fails with "TabDll error".
    for (int64_t i = 0; i < circuit.table.size(); ++i)
      if (circuit.table[i].Composant == tscript::kScriptedType) circuit.table[i].Composant = 0xFFFF;
    HWND meter = circuit.open(0);
    ASSERT_NE(meter, nullptr);
    host().clear();
    const std::vector<DWORD> before = processThreads();
    ASSERT_TRUE(runToEnd(meter));
    settle(threadsSince(before));
    EXPECT_EQ(panel(meter, 0).rfind(L"End ", 0), 0u);
    EXPECT_EQ(panel(meter, 1), L"TabDll error");
    EXPECT_TRUE(closeMeter(meter));
  }
}

// Tests a fault inside FloatToStrElc, called on the window's thread for the zero-line
// read-out of either meter: the host is told, naming the function; the window lives on
// and the next turn of the knob, with a sound library, writes the read-out.
TEST(ReadoutFault, FloatToStrElcFaultIsReportedAndTheWindowLivesOn) {
  struct Meter {
    double kind;
    int knob, readout;
  };
  for (const Meter& which : {Meter{1.0, tid::V50A1, tid::DPos}, Meter{0.0, fid::V50A1, fid::DPos}}) {
    SCOPED_TRACE(which.kind);
    HostCircuit circuit{kLoop, Solver::Scripted};
    ASSERT_TRUE(circuit.error.empty()) << circuit.error;
    circuit.parms[kv::param::WindowKind] = which.kind;
    HWND meter = circuit.open(0);
    ASSERT_NE(meter, nullptr);
    HWND knob = control(meter, which.knob);
    Script solver = script(Solver::Scripted);
    for (const FaultKind kind : {FaultKind::AccessViolation, FaultKind::Delphi}) {
      Config c;
      c.faultIn = static_cast<uint8_t>(Fn::FloatToStrElc);
      c.faultKind = static_cast<uint8_t>(kind);
      solver.configure(c);
      host().clear();
      turnTo(knob, kind == FaultKind::Delphi ? 40 : 60);
      pump();
      ASSERT_FALSE(textStarting(L"0101;Kavorel.dll;FloatToStrElc failed: exception 0x").empty());
      EXPECT_TRUE(IsWindow(meter));
    }
    solver.configure(Config{});
    host().clear();
    turnTo(knob, 70);
    pump();
    EXPECT_TRUE(host().texts(0).empty());
    const std::wstring readout = textOf(control(meter, which.readout));
    EXPECT_GE(readout.size(), 2u);
    EXPECT_EQ(readout.substr(readout.size() - 2), L" A");
    pumpUntil([&] {
      if (IsWindow(meter)) SendMessageW(meter, WM_CLOSE, 0, 0);
      return !IsWindow(meter);
    });
    EXPECT_FALSE(IsWindow(meter));
  }
}

// ---- The frequency-response meter --------------------------------------------------------

class FreqMeterFault : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(circuit.error.empty()) << circuit.error;
    circuit.parms[kv::param::WindowKind] = 0.0;
    meter = circuit.open(0);
    ASSERT_NE(meter, nullptr);
    am = control(meter, fid::AM);
    solver = script(Solver::Scripted);
  }
  void TearDown() override {
    solver.configure(Config{});
    if (IsWindow(meter) && isDown(am)) click(am);
    pumpRounds(5);
    settle(threadsSince(before));
    pumpUntil([&] {
      if (IsWindow(meter)) SendMessageW(meter, WM_CLOSE, 0, 0);
      return !IsWindow(meter);
    });
    EXPECT_FALSE(IsWindow(meter));
  }
  void configure(Fn in, FaultKind kind) {
    Config c;
    c.faultIn = static_cast<uint8_t>(in);
    c.faultKind = static_cast<uint8_t>(kind);
    solver.configure(c);
    host().clear();
  }
  // Power on, and pump until `done` or the sweep's end notice.
  bool sweepUntil(const std::function<bool()>& done) {
    before = processThreads();
    click(am);
    return pumpUntil(done);
  }

  HostCircuit circuit{kLoop, Solver::Scripted};
  HWND meter = nullptr, am = nullptr;
  Script solver;
  std::vector<DWORD> before;  // the threads before the last power-on
};

// Tests a fault inside CalCirLin in the sweep: the text names it, the lock is free, the
// window stays on with the reason in panel 1; switched off and on, the next sweep runs to
// its end.
TEST_F(FreqMeterFault, CalCirLinFaultEndsTheSweep) {
  for (const FaultKind kind : {FaultKind::AccessViolation, FaultKind::Delphi}) {
    SCOPED_TRACE(static_cast<int>(kind));
    configure(Fn::CalCirLin, kind);
    const std::wstring head = L"0101;Kavorel.dll;CalCirLin failed: exception 0x";
    ASSERT_TRUE(sweepUntil([&] { return !textStarting(head).empty(); }));
    settle(threadsSince(before));
    EXPECT_TRUE(lockIsFree(solver));
    EXPECT_TRUE(isDown(am));
    EXPECT_EQ(freqPanel(meter, 1), textStarting(head).substr(17));
    click(am);
    pumpRounds(5);
  }
  solver.configure(Config{});
  host().clear();
  ASSERT_TRUE(sweepUntil([&] { return !isDown(am) && freqPanel(meter, 0).rfind(L"End ", 0) == 0; }));
  EXPECT_TRUE(freqPanel(meter, 1).empty());
}

// Tests a fault inside CycMat in the frequency engine: it counts as CycMat's failure, so
// the sweep ends through its end-of-run routine with text 102 (the window goes off) and
// panel 1 gives the reason.
TEST_F(FreqMeterFault, CycMatFaultIsItsFailure) {
  configure(Fn::CycMat, FaultKind::AccessViolation);
  ASSERT_TRUE(sweepUntil([&] { return !isDown(am) && freqPanel(meter, 0).rfind(L"End ", 0) == 0; }));
  EXPECT_EQ(freqPanel(meter, 1), L"Error cyclomatic matrix");
  EXPECT_TRUE(textStarting(L"0101;Kavorel.dll;CycMat failed").empty());
}

}  // namespace
}  // namespace tengine
