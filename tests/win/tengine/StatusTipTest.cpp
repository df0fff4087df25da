// Tests that a status panel whose text does not fit shows the whole text in a tooltip
// under the pointer, in both windows, with the panels where the layout puts them: a
// solver fault leaves its long reason in status panel 1 (which starts at x = 400).
#include <string>

#include "EngineHarness.h"
#include "ui/ControlIds.h"

namespace tengine {
namespace {

using tscript::Config;
using tscript::FaultKind;
using tscript::Fn;

const char* kLoop = "scripted loop\nR1 a 0 1k\nVINS1 a 0 0\n.end\n";

struct TipCase {
  const char* name;
  double windowKind;  // element 22: 1 the time window, 0 the frequency window
  int statusBar, am;  // control identifiers
  Fn faultIn;
};

const TipCase kCases[] = {
    {"TimeWindow", 1.0, kv::ui::tmesure::Erreur, kv::ui::tmesure::AM, Fn::Newton},
    {"FrequencyWindow", 0.0, kv::ui::tfmesure::Erreur, kv::ui::tfmesure::AM, Fn::CalCirLin},
};

std::wstring tipOf(HWND bar) {
  const auto* t = reinterpret_cast<const wchar_t*>(SendMessageW(bar, kv::ui::kStatusGetTip, 0, 0));
  return t ? t : L"";
}

std::wstring panelOf(HWND bar, int index) {
  wchar_t buf[512] = {};
  SendMessageW(bar, SB_GETTEXTW, index, reinterpret_cast<LPARAM>(buf));
  return buf;
}

BOOL CALLBACK countVisibleTips(HWND h, LPARAM lp) {
  wchar_t name[64] = {};
  if (IsWindowVisible(h) && GetClassNameW(h, name, 64) && lstrcmpiW(name, TOOLTIPS_CLASSW) == 0)
    ++*reinterpret_cast<int*>(lp);
  return TRUE;
}

int visibleTips() {
  int n = 0;
  EnumWindows(countVisibleTips, reinterpret_cast<LPARAM>(&n));
  return n;
}

class StatusTip : public ::testing::TestWithParam<TipCase> {};

TEST_P(StatusTip, WholeTextOfAPanelCutShort) {
  const TipCase& c = GetParam();
  HostCircuit circuit(kLoop, Solver::Scripted);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::WindowKind] = c.windowKind;
  HWND meter = circuit.open(0);
  ASSERT_NE(meter, nullptr);
  HWND bar = control(meter, c.statusBar), am = control(meter, c.am);
  Script solver = script(Solver::Scripted);
  Config fault;
  fault.faultIn = static_cast<uint8_t>(c.faultIn);
  fault.faultKind = static_cast<uint8_t>(FaultKind::AccessViolation);
  solver.configure(fault);
  const std::vector<DWORD> before = processThreads();
  click(am);
  ASSERT_TRUE(pumpUntil([&] { return panelOf(bar, 1).find(L"failed: exception") != std::wstring::npos; }));
  settle(threadsSince(before));
  solver.configure(Config{});

  // The panels stay where the layout puts them: 400 pixels, then the rest.
  int edges[2] = {};
  ASSERT_EQ(SendMessageW(bar, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(edges)), 2);
  EXPECT_EQ(edges[0], 400);
  RECT r1{};
  SendMessageW(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r1));

  const std::wstring reason = panelOf(bar, 1);
  SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(r1.left + 20, 8));
  EXPECT_EQ(tipOf(bar), reason);
  EXPECT_GE(visibleTips(), 1);
  // Panel 0's start notice fits its 400 pixels: no tip there.
  SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(20, 8));
  EXPECT_EQ(tipOf(bar), L"");
  // Back over panel 1, then away: the tip goes.
  SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(r1.left + 20, 8));
  EXPECT_EQ(tipOf(bar), reason);
  SendMessageW(bar, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(tipOf(bar), L"");
  EXPECT_EQ(visibleTips(), 0);

  if (isDown(am)) click(am);
  pumpRounds(5);
  settle(threadsSince(before));
}

INSTANTIATE_TEST_SUITE_P(Windows, StatusTip, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tengine
