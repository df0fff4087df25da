// Tests of the power button with the sweep engine behind it. The suite's host has no
// circuit libraries, so every run ends in the circuit assembly and through the engine's
// end-of-run routine, which needs this (the window's) thread: while the test does not
// serve messages, the engine cannot end.
#include "FreqHarness.h"

#include "ui/ControlIds.h"

namespace kvtest {
namespace {

namespace id = kv::ui::tfmesure;

constexpr uint16_t kEnglish = 9;
const std::wstring kPrefix = L"0101;Kavorel.dll;";

// A click without serving the messages that follow it.
void clickOnly(FreqWindow& w, int control) {
  HWND h = w.control(control);
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
}

// Serves messages until the power button is up again (the engine's end) or a generous
// bound passes; true when it came up.
bool untilPoweredOff(FreqWindow& w) {
  for (int i = 0; i < 6000; ++i) {
    pump();
    if (!w.down(id::AM)) {
      for (int j = 0; j < 20; ++j) {  // the thread's end notice is posted after it
        pump();
        Sleep(5);
      }
      return true;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT | QS_SENDMESSAGE);
  }
  return false;
}

int startNotices(const FreqWindow& w) {
  int n = 0;
  for (const auto& [t, kind] : w.host.deliveries())
    if (kind == 3 && t.rfind(kPrefix + dllText(kEnglish, 212), 0) == 0) ++n;
  return n;
}

// Tests a run from power-on to the engine's own end: the start notice, the hourglass
// screen cursor while it runs, then the end-of-run routine's button, panel and texts.
TEST(PowerTest, RunEndsThroughTheEndOfRunRoutine) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.parms[9] = 1.0;  // journal on
  w.host.messages.clear();
  clickOnly(w, id::AM);
  EXPECT_TRUE(w.down(id::AM));
  EXPECT_EQ(w.textOf(id::AM), dllText(kEnglish, 211));
  EXPECT_EQ(w.panel(0).rfind(dllText(kEnglish, 212), 0), 0u) << w.panel(0);
  EXPECT_EQ(w.panel(1), L"");
  ASSERT_EQ(startNotices(w), 1);
  EXPECT_EQ(w.host.deliveries()[0].first, kPrefix + w.panel(0));

  ASSERT_TRUE(untilPoweredOff(w));
  EXPECT_EQ(w.textOf(id::AM), dllText(kEnglish, 168));
  EXPECT_EQ(w.panel(0).rfind(dllText(kEnglish, 222), 0), 0u) << w.panel(0);
  const auto texts = w.host.deliveries();
  ASSERT_EQ(texts.size(), 3u);
  wchar_t caption[256] = {};
  GetWindowTextW(w.form(), caption, 256);
  EXPECT_EQ(texts[1].first.rfind(L"0132;Kavorel.dll;*" + std::wstring(caption) + L":", 0), 0u) << texts[1].first;
  EXPECT_EQ(texts[1].second, 0);
  EXPECT_EQ(texts[2].first, kPrefix + w.panel(0));
  EXPECT_EQ(texts[2].second, 3);
}

// Tests that closing is refused while the power is on, and allowed once the run ended.
TEST(PowerTest, CloseRefusedWhilePowered) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  clickOnly(w, id::AM);
  SendMessageW(w.form(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(w.open());
  EXPECT_NE(w.components[1].RInterdit, 384);
  ASSERT_TRUE(untilPoweredOff(w));
  w.close();
  EXPECT_FALSE(w.open());
  EXPECT_EQ(w.components[1].RInterdit, 384);
}

// Tests that switching off and on again while the engine still runs starts no second
// engine beside it, and that the old engine's end, which here puts the power controls off
// (the lone meter's circuit is refused), withdraws the waiting power-on: the window says
// off and nothing starts by itself.
TEST(PowerTest, OnAgainWaitsForThePreviousEngine) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.host.messages.clear();
  clickOnly(w, id::AM);  // on
  clickOnly(w, id::AM);  // off: the engine is asked to stop but cannot have ended
  EXPECT_EQ(w.panel(0).rfind(dllText(kEnglish, 222), 0), 0u);
  clickOnly(w, id::AM);  // on again
  EXPECT_TRUE(w.down(id::AM));
  EXPECT_EQ(startNotices(w), 1);  // the second run waits
  ASSERT_TRUE(untilPoweredOff(w));
  for (int i = 0; i < 50; ++i) {
    pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT | QS_SENDMESSAGE);
  }
  EXPECT_EQ(startNotices(w), 1);
  EXPECT_FALSE(w.down(id::AM));
  w.close();
  EXPECT_FALSE(w.open());
}

}  // namespace
}  // namespace kvtest
