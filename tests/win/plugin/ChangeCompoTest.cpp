// Tests that ChangeCompo marks the component, tells the host a measurement window is being
// opened, and opens the meter that element 22 of the parameter vector selects, each call
// with a context record of its own that names the component and the highest index in
// use; and that an opening that fails after the host was told is undone.
#include "PluginHarness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "freqmeter/TFVarDll.h"
#include "timemeter/TVarDll.h"
#include "ui/ControlIds.h"

namespace kvtest {
namespace {

using kv::AComposant;
using kv::TabLibDll;

const wchar_t kTimeUnavailable[] = L"0101;Kavorel.dll;ChangeCompo: the time-domain meter window is not available";
const wchar_t kFreqUnavailable[] =
    L"0101;Kavorel.dll;ChangeCompo: the frequency-response meter window is not available";

constexpr uint16_t kIndex = 1, kHighest = 2;  // distinct, so that a swap shows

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
    EXPECT_EQ(exportOf<ChangeCompoFn>("ChangeCompo")(application, kIndex, kHighest, components.var(),
                                                     table.var(), parms.var(), 12),
              0);
    std::vector<HWND> opened;
    for (HWND h : threadWindows(host.hwnd()))
      if (std::find(before.begin(), before.end(), h) == before.end()) opened.push_back(h);
    return opened;
  }

  FakeHost host;
  HWND application = host.hwnd();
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
  ASSERT_EQ(opened.size(), 1u);
  wchar_t className[64] = {};
  GetClassNameW(opened[0], className, 64);
  EXPECT_STREQ(className, c.timeMeter ? kv::ui::kTimeMeterClass : kv::ui::kFreqMeterClass);

  // The window's context record: this component, the highest index, the host's variables.
  const LRESULT record = SendMessageW(opened[0], kv::ui::kMeterGetRecord, 0, 0);
  ASSERT_NE(record, 0);
  if (c.timeMeter) {
    const auto& r = *reinterpret_cast<const kv::TVarDll*>(record);
    EXPECT_EQ(r.IPosDroit, kIndex);
    EXPECT_EQ(r.INbrComposant, kHighest);
    EXPECT_EQ(r.PA, components.var());
    EXPECT_EQ(r.PD, table.var());
    EXPECT_EQ(r.Parms, parms.var());
  } else {
    const auto& r = *reinterpret_cast<const kv::TFVarDll*>(record);
    EXPECT_EQ(r.IPosDroit, kIndex);
    EXPECT_EQ(r.INbrComposant, kHighest);
    EXPECT_EQ(r.PFA, components.var());
    EXPECT_EQ(r.PFD, table.var());
    EXPECT_EQ(r.FParms, parms.var());
  }
  closeWindows(opened);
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
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(SendMessageW(first[0], kv::ui::kMeterGetRecord, 0, 0),
              SendMessageW(second[0], kv::ui::kMeterGetRecord, 0, 0));
    closeWindows(first);
    closeWindows(second);
  }
}

// Tests that an opening that fails after the host heard 27/0 gives the record its flags
// back and tells the host 27/1: once because the host shrank the parameter vector while it
// handled 27/0, once because no window can be made (the application window is gone).
TEST_F(ChangeCompoTest, FailedOpeningIsUndone) {
  enum class Failure { VectorShrunk, NoWindow };
  for (Failure failure : {Failure::VectorShrunk, Failure::NoWindow}) {
    for (double kind : {1.0, 0.0}) {
      SCOPED_TRACE(::testing::Message() << (failure == Failure::VectorShrunk ? "shrunk " : "no window ") << kind);
      host.clear();
      components[1].RInterdit = 0x0106;
      auto parms = parameterVector(30, kind);
      if (failure == Failure::VectorShrunk) {
        host.onMessage = [&](const HostMessage& m) {
          if (m.message == 0x400 && m.w == 27 && m.l == 0) {
            EXPECT_TRUE(parms.resize(5));
          }
        };
      } else {
        application = CreateWindowExW(0, L"STATIC", L"gone", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        DestroyWindow(application);
      }
      EXPECT_TRUE(change(parms).empty());
      host.onMessage = nullptr;
      application = host.hwnd();
      EXPECT_EQ(components[1].RInterdit, 0x0106);
      const std::vector<HostMessage> windows = host.of(0x400);
      ASSERT_EQ(windows.size(), 2u);
      EXPECT_EQ(windows[0].w, 27u);
      EXPECT_EQ(windows[0].l, 0);
      EXPECT_EQ(windows[1].w, 27u);
      EXPECT_EQ(windows[1].l, 1);
      ASSERT_EQ(host.texts(0).size(), 1u);  // and why
      if (failure == Failure::NoWindow) {
        EXPECT_EQ(host.texts(0)[0], kind == 1.0 ? kTimeUnavailable : kFreqUnavailable);
      } else {
        EXPECT_EQ(host.texts(0)[0].rfind(L"0101;Kavorel.dll;ChangeCompo: parameter vector of 5 elements", 0), 0u);
      }
    }
  }
}

}  // namespace
}  // namespace kvtest
