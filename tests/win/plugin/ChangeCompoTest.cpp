// Tests that ChangeCompo marks the component, tells the host a measurement window is being
// opened, and opens the meter that element 22 of the parameter vector selects, each call
// with a context record of its own. While a meter window is not part of the library, the
// host is told so instead; once it is, the window that opened is closed again here.
#include "PluginHarness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kvtest {
namespace {

using kv::AComposant;
using kv::TabLibDll;

const wchar_t kTimeUnavailable[] = L"0101;Kavorel.dll;ChangeCompo: the time-domain meter window is not available";
const wchar_t kFreqUnavailable[] =
    L"0101;Kavorel.dll;ChangeCompo: the frequency-response meter window is not available";

std::vector<HWND> threadWindows(HWND except) {
  std::vector<HWND> found;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  found.erase(std::remove(found.begin(), found.end(), except), found.end());
  return found;
}

void closeWindows(const std::vector<HWND>& windows) {
  for (HWND h : windows)
    if (IsWindow(h)) SendMessageW(h, WM_CLOSE, 0, 0);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

struct KindCase {
  const char* name;
  double windowKind;
  bool timeMeter;
};

class ChangeCompoTest : public ::testing::TestWithParam<KindCase> {
 protected:
  void SetUp() override {
    exportOf<PElectroFn>("PElectro")(host.hwnd(), host.hwnd(), 9, table.var());
    host.onMessage = [](const HostMessage&) { probeModuleLock(); };  // the lock is never held while the host is told
  }
  void TearDown() override { exportOf<PElectroFn>("PElectro")(nullptr, nullptr, 9, table.var()); }

  // Calls ChangeCompo for component 1 with `parms` and returns the windows it opened.
  std::vector<HWND> change(kv::DynOwned<double>& parms) {
    const std::vector<HWND> before = threadWindows(host.hwnd());
    EXPECT_EQ(exportOf<ChangeCompoFn>("ChangeCompo")(host.hwnd(), 1, 2, components.var(), table.var(),
                                                     parms.var(), 12),
              0);
    std::vector<HWND> opened;
    for (HWND h : threadWindows(host.hwnd()))
      if (std::find(before.begin(), before.end(), h) == before.end()) opened.push_back(h);
    return opened;
  }

  FakeHost host;
  HostArray<TabLibDll> table{1};
  HostArray<AComposant> components{3};
};

TEST_P(ChangeCompoTest, MarksTellsAndOpensTheSelectedMeter) {
  const KindCase& c = GetParam();
  components[1].RInterdit = 0x0106;
  components.resnapshot();
  auto parms = parameterVector(30, c.windowKind);
  const std::vector<HWND> opened = change(parms);
  EXPECT_EQ(components[1].RInterdit, 0x0106 | 0x39);

  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages[0].message, 0x400u);
  EXPECT_EQ(host.messages[0].w, 27u);
  EXPECT_EQ(host.messages[0].l, 0);
  if (opened.empty()) {
    ASSERT_EQ(host.messages.size(), 4u);
    EXPECT_EQ(host.messages[1].message, 0x405u);
    EXPECT_EQ(host.messages[2].message, 0x404u);
    EXPECT_EQ(host.messages[2].l, 0);
    EXPECT_EQ(host.messages[2].text, c.timeMeter ? kTimeUnavailable : kFreqUnavailable);
    EXPECT_EQ(host.messages[3].message, 0x406u);
  } else {
    EXPECT_EQ(opened.size(), 1u);
    closeWindows(opened);
  }
  EXPECT_TRUE(table.unchanged());
}

INSTANTIATE_TEST_SUITE_P(
    WindowKinds, ChangeCompoTest,
    ::testing::Values(KindCase{"One", 1.0, true}, KindCase{"Zero", 0.0, false}, KindCase{"Two", 2.0, false},
                      KindCase{"NaN", std::numeric_limits<double>::quiet_NaN(), false},
                      KindCase{"JustAboveOne", std::nextafter(1.0, 2.0), false},
                      KindCase{"MinusOne", -1.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests that two calls for the same component each open a window of their own (or each
// report that none is available).
TEST_F(ChangeCompoTest, TwoCallsOpenTwoWindows) {
  for (double kind : {1.0, 0.0}) {
    host.clear();
    auto parms = parameterVector(30, kind);
    const std::vector<HWND> first = change(parms);
    const std::vector<HWND> second = change(parms);
    int opens = 0;
    for (const HostMessage& m : host.messages)
      if (m.message == 0x400 && m.w == 27 && m.l == 0) ++opens;
    EXPECT_EQ(opens, 2);
    if (first.empty() && second.empty()) {
      EXPECT_EQ(host.texts().size(), 2u);
    } else {
      ASSERT_EQ(first.size(), 1u);
      ASSERT_EQ(second.size(), 1u);
      EXPECT_NE(first[0], second[0]);
    }
    closeWindows(first);
    closeWindows(second);
  }
}

}  // namespace
}  // namespace kvtest
