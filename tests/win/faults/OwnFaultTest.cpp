// Tests of our own faults on the window's thread, injected through the fault points of the
// library's test build (KavorelFaults.dll, ui/FaultHook.h) while an engine of the bench
// runs: a C++ exception in a handler, in a synchronised call or in a thread's body
// reaches the host as a text of kind 0 and status panel 1, ends the run whose thread sent
// the message and leaves the window usable; an access violation takes only its window out
// of the way (hidden at once, destroyed once its engine has ended), and the host and the
// other meter window go on.
#include <cmath>
#include <memory>
#include <string>

#include "EngineHarness.h"
#include "ui/ControlIds.h"

namespace tengine {
namespace {

namespace id = kv::ui::tmesure;
namespace fid = kv::ui::tfmesure;

// The suite runs the test build of the library in place of the shipped one.
const bool kTestBuild = (kvsupport::useKavorel(L"KavorelFaults.dll"), true);

enum class Kind { Cxx = 1, AccessViolation = 2 };

void arm(const char* site, unsigned msg, Kind kind) {
  using ArmFn = void (*)(const char*, unsigned, int);
  auto f = reinterpret_cast<ArmFn>(reinterpret_cast<void*>(GetProcAddress(kavorel(), "KvTestArmFault")));
  ASSERT_NE(f, nullptr) << "the test build exports KvTestArmFault";
  f(site, msg, static_cast<int>(kind));
}

void disarm() {
  using ArmFn = void (*)(const char*, unsigned, int);
  if (auto f = reinterpret_cast<ArmFn>(reinterpret_cast<void*>(GetProcAddress(kavorel(), "KvTestArmFault"))))
    f("", 0, 0);
}

// Lets every thread of the library end, serving their last calls.
void settleLibrary() { settle(kvsupport::threadsOf(kavorel(), processThreads())); }

// 5 V through 1 kΩ into 1 µF: i = 5 mA · exp(−t / 1 ms); two such meters on one source.
const char* kTwoRc =
    "two RC\nV1 in 0 PULSE(0 5 0 1n 1n 1 2)\nR1 in a 1k\nVINS1 a out 0\nC1 out 0 1u\n"
    "R2 in b 1k\nVINS2 b out2 0\nC2 out2 0 1u\n.end\n";
const char* kBandPass = "band-pass\nV1 in 0 AC 1\nR1 in a 100\nVINS1 a b 0\nL1 b c 10m\nC1 c 0 100n\n.end\n";

constexpr size_t kPoints = 150;  // 5 ms at 30 points per ms

void prepare(HWND meter) {
  turnTo(control(meter, id::Temps), 0);  // the external time base: 1 ms per division
  setEndTime(meter, L"00:00:00:005000");
}

// A whole run from power-on to its normal end: every point of the RC step against the
// analytic current.
void expectNormalRun(HWND meter) {
  PointTap tap(meter);
  ASSERT_TRUE(runToEnd(meter));
  EXPECT_GE(tap.points.size(), kPoints - 1);
  EXPECT_LE(tap.points.size(), kPoints);
  double t = 1e-3 / 30, worst = 0;
  for (float p : tap.points) {
    worst = std::max(worst, std::abs(p - 5e-3 * std::exp(-t / 1e-3)));
    t += 1e-3 / 30;
  }
  EXPECT_LT(worst, 0.01 * 5e-3);
}

// The kind-0 texts the host received that start with `head`.
int textsStarting(const std::wstring& head) {
  int n = 0;
  for (const std::wstring& t : host().texts(0))
    if (t.rfind(head, 0) == 0) ++n;
  return n;
}

struct CxxCase {
  const char* name;
  const char* site;
  unsigned msg;
  const wchar_t* text;  // after "0101;Kavorel.dll;"
  bool endsTheRun;      // the message came from the engine's thread
};

const CxxCase kCxxCases[] = {
    {"PointHandler", "Form::dispatch", 0x400,
     L"Form::windowProc (message 0x0400) failed: injected fault", true},
    {"TimeBaseHandler", "Form::dispatch", 0x401,
     L"Form::windowProc (message 0x0401) failed: injected fault", true},
    {"ThreadBody", "Thread::run", 0, L"Thread::run failed: injected fault", true},
    // A click on the cyclic check box (a standard control) and a key on the range knob
    // (one of ours), made by the user: the run goes on.
    {"CheckBox", "Control::standardProc", BM_CLICK,
     L"Control::standardProc (message 0x00F5) failed: injected fault", false},
    {"Knob", "CustomControl::windowProc", WM_KEYDOWN,
     L"CustomControl::windowProc (message 0x0100) failed: injected fault", false},
};

class TimeCxxFault : public ::testing::TestWithParam<CxxCase> {};

// Tests one C++ exception of ours while the engine runs: its text to the host (kind 0)
// and into status panel 1, the run ended when the engine's own message failed (and
// otherwise left to its end), the window still shown and a following power-on running
// to its normal end with the right points.
TEST_P(TimeCxxFault, ReportedAndTheWindowStaysUsable) {
  const CxxCase& c = GetParam();
  HostCircuit circuit(kTwoRc, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::ExternalTimeBase] = 1e-3;
  HWND meter = circuit.open(0);
  ASSERT_NE(meter, nullptr);
  prepare(meter);
  host().clear();
  HWND am = control(meter, id::AM);
  {
    PointTap tap(meter);
    arm(c.site, c.msg, Kind::Cxx);
    click(am);
    if (c.msg == BM_CLICK) SendMessageW(control(meter, id::TypeAffi), BM_CLICK, 0, 0);
    if (c.msg == WM_KEYDOWN) SendMessageW(control(meter, id::CurRotaV1), WM_KEYDOWN, VK_RIGHT, 0);
    ASSERT_TRUE(pumpUntil([&] { return !isDown(am); }));
    settleLibrary();
    disarm();
    if (c.endsTheRun) {
      EXPECT_LT(tap.points.size(), kPoints / 2);
    } else {
      EXPECT_GE(tap.points.size(), kPoints - 1);  // the run was not the fault's
    }
  }
  const std::wstring text = kNotice + c.text;
  EXPECT_EQ(textsStarting(text), 1) << "the host's texts of kind 0 lack " << std::string(text.begin(), text.end());
  EXPECT_EQ(panel(meter, 1), c.text);
  EXPECT_TRUE(IsWindowVisible(meter));
  if (c.msg == WM_KEYDOWN) turnTo(control(meter, id::CurRotaV1), 0);
  if (c.msg == BM_CLICK && SendMessageW(control(meter, id::TypeAffi), BM_GETCHECK, 0, 0) == BST_CHECKED)
    SendMessageW(control(meter, id::TypeAffi), BM_CLICK, 0, 0);
  expectNormalRun(meter);
  EXPECT_TRUE(closeMeter(meter));
}

INSTANTIATE_TEST_SUITE_P(Sites, TimeCxxFault, ::testing::ValuesIn(kCxxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tests a synchronised call whose callable throws (the engine's end of run sets status
// panel 0 through one): the host gets its text and the engine learns that the call was
// not served; the window takes the next run.
TEST(TimeCxxFaultInCall, SynchronisedCallIsNotServed) {
  HostCircuit circuit(kTwoRc, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::ExternalTimeBase] = 1e-3;
  HWND meter = circuit.open(0);
  ASSERT_NE(meter, nullptr);
  prepare(meter);
  host().clear();
  HWND am = control(meter, id::AM);
  arm("Form::dispatch", kv::ui::kSyncCall, Kind::Cxx);
  click(am);
  ASSERT_TRUE(pumpUntil([&] { return !isDown(am); }));
  settleLibrary();
  const std::wstring text = L"Form::windowProc (synchronised call) failed: injected fault";
  EXPECT_EQ(textsStarting(kNotice + text), 1);
  EXPECT_NE(panel(meter, 1).find(L"injected fault"), std::wstring::npos);
  expectNormalRun(meter);
  EXPECT_TRUE(closeMeter(meter));
}

// Tests a playback whose step fails in the window: the playback ends (Play up, power
// enabled again), the text reaches the host and panel 1.
TEST(TimeCxxFaultInPlayback, EndsThePlayback) {
  HostCircuit circuit(kTwoRc, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::ExternalTimeBase] = 1e-3;
  HWND meter = circuit.open(0);
  ASSERT_NE(meter, nullptr);
  prepare(meter);
  HWND rec = control(meter, id::Enreg), play = control(meter, id::Lecture), am = control(meter, id::AM);
  click(rec);
  ASSERT_TRUE(runToEnd(meter));
  click(rec);
  settleLibrary();
  host().clear();
  PointTap tap(meter);
  arm("Form::dispatch", 0x400, Kind::Cxx);
  click(play);
  ASSERT_TRUE(pumpUntil([&] { return !isDown(play); }));
  settleLibrary();
  EXPECT_EQ(textsStarting(kNotice + L"Form::windowProc (message 0x0400) failed: injected fault"), 1);
  EXPECT_LE(tap.points.size(), 2u);  // the failed step and at most one in flight
  EXPECT_TRUE(IsWindowEnabled(am));
  EXPECT_FALSE(isDown(am));
  EXPECT_TRUE(closeMeter(meter));
}

// Tests the frequency window: a throwing point handler and a throwing synchronised call
// (the engine reads the Linear box through one before its first point) each end the sweep
// with the text in status panel 1, and the next sweep runs its 120 points.
TEST(FreqCxxFault, EndsTheSweepAndShowsInPanelOne) {
  const std::pair<unsigned, const wchar_t*> cases[] = {
      {0x400u, L"Form::windowProc (message 0x0400) failed: injected fault"},
      {kv::ui::kSyncCall, L"Form::windowProc (synchronised call) failed: injected fault"}};
  for (const auto& [msg, text] : cases) {
    SCOPED_TRACE(msg);
    HostCircuit circuit(kBandPass, Solver::Bench);
    ASSERT_TRUE(circuit.error.empty()) << circuit.error;
    circuit.parms[kv::param::WindowKind] = 0.0;
    HWND form = circuit.open(0);
    ASSERT_NE(form, nullptr);
    HWND am = control(form, fid::AM);
    host().clear();
    PointTap tap(form);
    arm("Form::dispatch", msg, Kind::Cxx);
    click(am);
    ASSERT_TRUE(pumpUntil([&] { return !isDown(am); }));
    settleLibrary();
    EXPECT_EQ(textsStarting(kNotice + text), 1);
    EXPECT_EQ(freqPanel(form, 1), text);
    EXPECT_LE(tap.points.size(), 1u);
    tap.points.clear();
    click(am);
    ASSERT_TRUE(pumpUntil([&] { return !isDown(am); }));
    settleLibrary();
    EXPECT_EQ(tap.points.size(), 120u);
  }
}

struct SehCase {
  const char* name;
  const char* site;
  unsigned msg;
  const wchar_t* text;  // after "0101;Kavorel.dll;", up to the offset of the faulting code
};

const SehCase kSehCases[] = {
    {"PointHandler", "Form::dispatch", 0x400,
     L"Form::windowProc (message 0x0400) failed: exception 0xC0000005 in KavorelFaults.dll at KavorelFaults.dll+0x"},
    {"SynchronisedCall", "Form::dispatch", kv::ui::kSyncCall,
     L"Form::windowProc (synchronised call) failed: exception 0xC0000005 in KavorelFaults.dll at KavorelFaults.dll+0x"},
    {"Knob", "CustomControl::windowProc", WM_KEYDOWN,
     L"CustomControl::windowProc (message 0x0100) failed: exception 0xC0000005 in KavorelFaults.dll at KavorelFaults.dll+0x"},
};

class TimeSehFault : public ::testing::TestWithParam<SehCase> {};

// Tests an access violation in our window code while its engine runs: the text reaches
// the host, the faulty window is hidden at once and destroyed once its engine has ended
// (the host hears that it closed), and the other meter window of the circuit, started
// meanwhile, runs to its normal end with the right points, twice.
TEST_P(TimeSehFault, TakesOnlyItsWindowOutOfTheWay) {
  const SehCase& c = GetParam();
  HostCircuit circuit(kTwoRc, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::ExternalTimeBase] = 1e-3;
  HWND faulty = circuit.open(0), other = circuit.open(1);
  ASSERT_NE(faulty, nullptr);
  ASSERT_NE(other, nullptr);
  prepare(faulty);
  prepare(other);
  host().clear();
  const std::vector<DWORD> before = processThreads();
  auto otherTap = std::make_unique<PointTap>(other);
  arm(c.site, c.msg, Kind::AccessViolation);
  click(control(faulty, id::AM));
  if (c.msg == WM_KEYDOWN) SendMessageW(control(faulty, id::CurRotaV1), WM_KEYDOWN, VK_RIGHT, 0);
  ASSERT_TRUE(pumpUntil([&] { return textsStarting(kNotice + c.text) == 1; }));
  EXPECT_FALSE(IsWindowVisible(faulty));  // hidden with the report
  // The other meter runs while the faulty window's engine is still finishing (the fault
  // fires once: the other window's messages are its own).
  click(control(other, id::AM));
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(faulty); }));
  ASSERT_TRUE(pumpUntil([&] { return !isDown(control(other, id::AM)); }));
  settle(threadsSince(before));
  EXPECT_GE(otherTap->points.size(), kPoints - 1);
  EXPECT_LE(otherTap->points.size(), kPoints);
  otherTap.reset();  // one tap on a window at a time
  // The host heard the faulty window close (0x400 with 27, as any close).
  bool closed = false;
  for (const HostMessage& m : host().of(0x400)) closed = closed || m.w == 27u;
  EXPECT_TRUE(closed);
  expectNormalRun(other);
  EXPECT_TRUE(closeMeter(other));
}

INSTANTIATE_TEST_SUITE_P(Sites, TimeSehFault, ::testing::ValuesIn(kSehCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tests an access violation in the frequency window's point handler: the window goes, the
// process and its host go on.
TEST(FreqSehFault, TakesItsWindowOutOfTheWay) {
  HostCircuit circuit(kBandPass, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::WindowKind] = 0.0;
  HWND form = circuit.open(0);
  ASSERT_NE(form, nullptr);
  host().clear();
  arm("Form::dispatch", 0x400, Kind::AccessViolation);
  click(control(form, fid::AM));
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(form); }));
  EXPECT_EQ(textsStarting(kNotice + L"Form::windowProc (message 0x0400) failed: exception 0xC0000005 in KavorelFaults.dll at KavorelFaults.dll+0x"), 1);
  settleLibrary();
}

struct SpectrumCase {
  const char* name;
  Kind kind;
  const wchar_t* text;  // after "0101;Kavorel.dll;"
};

const SpectrumCase kSpectrumCases[] = {
    {"Cxx", Kind::Cxx, L"SpectrumView::proc (message 0x0111) failed: injected fault"},
    {"AccessViolation", Kind::AccessViolation,
     L"SpectrumView::proc (message 0x0111) failed: exception 0xC0000005 in KavorelFaults.dll at KavorelFaults.dll+0x"},
};

class SpectrumFault : public ::testing::TestWithParam<SpectrumCase> {};

// Tests a fault of ours in the spectrum window (a top-level window the meter owns), here
// in a menu command: its text reaches the host as the meter's; after a C++ exception the
// meter shows it in status panel 1 and goes on, after an access violation the meter and
// its spectrum window go while the process goes on.
TEST_P(SpectrumFault, ReachesTheOwningMeter) {
  const SpectrumCase& c = GetParam();
  HostCircuit circuit(kTwoRc, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::ExternalTimeBase] = 1e-3;
  HWND meter = circuit.open(0);
  ASSERT_NE(meter, nullptr);
  SendMessageW(meter, kv::ui::kMeterScreenCommand, kv::ui::kCmdSpectrum, 0);
  HWND spectrum = FindWindowW(kv::ui::kSpectrumClass, nullptr);
  ASSERT_NE(spectrum, nullptr);
  ASSERT_EQ(GetWindow(spectrum, GW_OWNER), meter);
  host().clear();
  arm("SpectrumView::proc", WM_COMMAND, c.kind);
  SendMessageW(spectrum, WM_COMMAND, kv::ui::kCmdSpectrumDb, 0);
  disarm();
  EXPECT_EQ(textsStarting(kNotice + c.text), 1) << "the host's texts of kind 0 lack the fault";
  if (c.kind == Kind::Cxx) {
    EXPECT_NE(panel(meter, 1).find(L"injected fault"), std::wstring::npos);
    EXPECT_TRUE(IsWindowVisible(meter));
    EXPECT_TRUE(IsWindow(spectrum));
    EXPECT_TRUE(closeMeter(meter));
  } else {
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(meter) && !IsWindow(spectrum); }));
  }
  settleLibrary();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpectrumFault, ::testing::ValuesIn(kSpectrumCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengine
