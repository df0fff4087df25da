// Tests of power, pause, closing, help, the point read-outs and the recording group of the
// time-domain meter window. The engine started at power-on ends its run at once through
// the end-of-run routine, so every run here comes back to off by itself.
#include "MeterHarness.h"

#include <vector>

#include "ui/ControlIds.h"

namespace tmtest {
namespace {

namespace id = kv::ui::tmesure;

const std::wstring kPrefix = L"0101;Kavorel.dll;";

std::wstring panel(HWND w, int index) {
  wchar_t buf[256] = {};
  SendMessageW(control(w, id::Erreur), SB_GETTEXTW, index, reinterpret_cast<LPARAM>(buf));
  return buf;
}

std::vector<WPARAM> externalNotices() {
  std::vector<WPARAM> out;
  for (const auto& m : host().of(0x402)) out.push_back(m.w);
  return out;
}

bool endNoticeArrived() {
  for (const auto& t : host().texts(3))
    if (t.rfind(kPrefix + dllText(9, 222), 0) == 0) return true;
  return false;
}

class Power : public ::testing::Test {
 protected:
  void TearDown() override { closeAllMeters(); }
  // Puts the time base on its external position (knob away and back to 0).
  static void external(HWND w) {
    turnTo(control(w, id::Temps), 8);
    turnTo(control(w, id::Temps), 0);
  }
};

// Tests a run on the window's own time-base setting of a fresh window: the start notice,
// the power controls while on, and the engine's end: controls off, end notice in the
// status bar and to the host, no external time-base messages.
TEST_F(Power, RunComesBackToOffWithTheEndNotice) {
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  HWND am = control(w, id::AM), pause = control(w, id::Pause);
  click(am);
  // Before the engine could reach the window (it waits for this thread).
  EXPECT_TRUE(isDown(am));
  EXPECT_EQ(textOf(am), dllText(9, 211));
  EXPECT_TRUE(IsWindowEnabled(pause));
  EXPECT_EQ(textOf(control(w, id::Edit1)), L"");
  EXPECT_EQ(textOf(control(w, id::Tps)), L"00:00:00:000000");
  const std::wstring start = panel(w, 0);
  EXPECT_EQ(start.rfind(dllText(9, 212), 0), 0u) << start;
  EXPECT_NE(start.find(dllText(9, 57)), std::wstring::npos) << start;
  ASSERT_EQ(host().texts(3).size(), 1u);
  EXPECT_EQ(host().texts(3)[0], kPrefix + start);

  ASSERT_TRUE(pumpUntil(endNoticeArrived));
  EXPECT_FALSE(isDown(am));
  EXPECT_EQ(textOf(am), dllText(9, 168));
  EXPECT_FALSE(isDown(pause));
  EXPECT_FALSE(IsWindowEnabled(pause));
  const std::wstring end = panel(w, 0);
  EXPECT_EQ(end.rfind(L"End ", 0), 0u) << end;
  EXPECT_NE(end.find(L" time "), std::wstring::npos) << end;
  EXPECT_EQ(host().texts(3).back(), kPrefix + end);
  EXPECT_TRUE(externalNotices().empty());
  // The fixture's schematic holds the meter alone, so the run ends with the assembly's
  // reason, which reaches the journal as one line stamped with the clock and the caption.
  ASSERT_EQ(host().texts(0).size(), 1u);
  const std::wstring line = host().texts(0)[0];
  EXPECT_EQ(line.rfind(L"0132;Kavorel.dll;", 0), 0u) << line;
  EXPECT_NE(line.find(L"*" + textOf(w) + L":"), std::wstring::npos) << line;
}

// Tests that with the journal flag off the end shows in the status bar only.
TEST_F(Power, JournalOffKeepsTheEndNoticeInTheWindow) {
  HostArrays arrays;
  arrays.parms[kv::param::Journal] = 0.0;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  click(control(w, id::AM));
  ASSERT_TRUE(pumpUntil([&] { return panel(w, 0).rfind(L"End ", 0) == 0; }));
  for (int i = 0; i < 40; ++i) pumpUntil([] { return true; });  // let the engine finish
  ASSERT_EQ(host().texts(3).size(), 1u);  // the start notice only
  EXPECT_FALSE(isDown(control(w, id::AM)));
}

// Tests the external time base: the host hears of power on and of the engine's end.
TEST_F(Power, ExternalTimeBaseNotifiesTheHost) {
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  external(w);
  click(control(w, id::AM));
  EXPECT_EQ(externalNotices(), std::vector<WPARAM>{1});
  ASSERT_TRUE(pumpUntil(endNoticeArrived));
  EXPECT_EQ(externalNotices(), (std::vector<WPARAM>{1, 0}));
  for (const auto& m : host().of(0x402)) EXPECT_EQ(m.l, 0);
}

// Tests the user's power-off while the engine has not yet ended, with and without the
// external time base: 0x402 from the window's own power-off, then from the engine's end.
TEST_F(Power, PowerOffByTheUser) {
  for (bool ext : {false, true}) {
    SCOPED_TRACE(ext);
    HostArrays arrays;
    HWND w = openMeter(arrays, 9);
    ASSERT_NE(w, nullptr);
    if (ext) external(w);
    HWND am = control(w, id::AM), pause = control(w, id::Pause);
    click(am);
    click(pause);
    EXPECT_TRUE(isDown(pause));
    click(am);
    EXPECT_FALSE(isDown(am));
    EXPECT_EQ(textOf(am), dllText(9, 168));
    EXPECT_FALSE(isDown(pause));
    EXPECT_FALSE(IsWindowEnabled(pause));
    EXPECT_FALSE(isLit(control(w, id::TosciLED1)));
    EXPECT_EQ(externalNotices(), (ext ? std::vector<WPARAM>{1, 0} : std::vector<WPARAM>{}));
    // The paused engine still ends.
    ASSERT_TRUE(pumpUntil(endNoticeArrived));
    EXPECT_EQ(externalNotices(), (ext ? std::vector<WPARAM>{1, 0, 0} : std::vector<WPARAM>{}));
    ASSERT_TRUE(closeMeter(w));
  }
}

// Tests that a window reopened on the external position ("26") runs on it.
TEST_F(Power, ReopenedOnTheExternalPosition) {
  HostArrays arrays;
  arrays.setSlot(kv::slot::TimeBase, L"26");
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  click(control(w, id::AM));
  EXPECT_EQ(externalNotices(), std::vector<WPARAM>{1});
  ASSERT_TRUE(pumpUntil(endNoticeArrived));
}

// Tests that closing is refused while running, and what a close tells the host.
TEST_F(Power, CloseRefusedWhileRunningThenAllowed) {
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  click(control(w, id::AM));
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(w));
  ASSERT_TRUE(pumpUntil(endNoticeArrived));
  EXPECT_EQ(arrays.table[arrays.kavorelEntry].Activate, 1);
  ASSERT_TRUE(closeMeter(w));
  const auto windows = host().of(0x400);
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.back().w, 27u);
  EXPECT_EQ(windows.back().l, 1);
  EXPECT_EQ(arrays.meter().RInterdit, 128);
  EXPECT_EQ(arrays.table[arrays.kavorelEntry].Activate, 0);
}

// Tests that a close while the terminated engine has still to end (its end-of-run routine
// needs the window's thread) waits for it: when the close returns, the window has gone and
// the engine's end notice, read from the window's status bar, has reached the host.
TEST_F(Power, CloseWaitsForTheTerminatedEngine) {
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  click(control(w, id::AM));
  click(control(w, id::AM));
  SendMessageW(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(endNoticeArrived());
}

// Tests help: 0x40A with the index of the library's entry from index 1 on, nothing when
// the table has none there.
TEST_F(Power, HelpNamesTheLibraryEntry) {
  {
    HostArrays arrays;
    HWND w = openMeter(arrays, 9);
    ASSERT_NE(w, nullptr);
    SendMessageW(w, WM_HELP, 0, 0);
    const auto help = host().of(0x40A);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].w, 0u);
    EXPECT_EQ(help[0].l, 1);
    ASSERT_TRUE(closeMeter(w));
  }
  HostArrays arrays(Formatter::Present, OwnEntry::Missing);
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  SendMessageW(w, WM_HELP, 0, 0);
  EXPECT_TRUE(host().of(0x40A).empty());
  ASSERT_TRUE(closeMeter(w));
  EXPECT_EQ(arrays.table[0].Activate, 0);  // the walk from index 0 still finds it
}

// ---- Points -----------------------------------------------------------------------------

// The clock text of simulated time 0 in the user's long time format.
std::wstring clockZero() {
  SYSTEMTIME t{};
  t.wYear = 2000; t.wMonth = 1; t.wDay = 1;
  wchar_t buf[64] = {};
  int n = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &t, nullptr, buf, 64);
  return std::wstring(buf, n > 0 ? n - 1 : 0) + L":000000";
}

wchar_t separator() {
  wchar_t buf[8] = {};
  return GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 1 ? buf[0] : L'.';
}

TEST_F(Power, PointReadouts) {
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  const std::wstring sep(1, separator());
  const struct { float current; std::wstring text; } cases[] = {
      {2.5f, L"002" + sep + L"500A"},
      {-4.2e-7f, L"-420" + sep + L"000nA"},
      {0.0f, L"0" + sep + L"00000fA"},
  };
  for (const auto& c : cases) {
    sendPoint(w, c.current);
    EXPECT_EQ(textOf(control(w, id::Edit1)), c.text);
    EXPECT_EQ(textOf(control(w, id::Tps)), clockZero());
  }
}

// ---- Recording group --------------------------------------------------------------------

TEST_F(Power, PlayWithoutRecordingPopsBackUp) {
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  click(control(w, id::Lecture));
  EXPECT_FALSE(isDown(control(w, id::Lecture)));
  EXPECT_TRUE(IsWindowEnabled(control(w, id::AM)));
  click(control(w, id::Arret));
  EXPECT_FALSE(isDown(control(w, id::Arret)));
}

// Tests a recording and its playback. No run has set a size limit, so the recording ends
// with its first point (the file is then larger than the limit of 0 bytes).
TEST_F(Power, RecordsAPointAndPlaysItBack) {
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  HWND rec = control(w, id::Enreg), play = control(w, id::Lecture);
  click(rec);
  EXPECT_TRUE(isDown(rec));
  EXPECT_TRUE(isDown(play));
  EXPECT_EQ(textOf(control(w, id::BEnreg)), dllText(9, 187));
  EXPECT_TRUE(IsWindowVisible(control(w, id::PMo)));
  SendMessageW(w, WM_CLOSE, 0, 0);
  ASSERT_TRUE(IsWindow(w));  // refused while recording

  sendPoint(w, 1.5f);
  EXPECT_FALSE(isDown(rec));
  EXPECT_FALSE(isDown(play));
  EXPECT_EQ(textOf(control(w, id::BEnreg)), L"");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(L"Ins3.Osc", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 20u);

  sendPoint(w, 7.0f);  // idle: drawn, not recorded
  click(play);
  EXPECT_TRUE(isDown(play));
  EXPECT_EQ(textOf(control(w, id::BEnreg)), dllText(9, 186));
  EXPECT_FALSE(IsWindowEnabled(control(w, id::AM)));
  ASSERT_TRUE(pumpUntil([&] { return !isDown(play); }));  // the end of the file stops it
  EXPECT_EQ(textOf(control(w, id::Edit1)), L"001" + std::wstring(1, separator()) + L"500A");
  EXPECT_TRUE(IsWindowEnabled(control(w, id::AM)));
  EXPECT_EQ(textOf(control(w, id::BEnreg)), L"");
  ASSERT_TRUE(closeMeter(w));
  EXPECT_EQ(GetFileAttributesW(L"Ins3.Osc"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tmtest
