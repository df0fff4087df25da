// Tests of the time-domain meter's screen tools against the real window: a thread plays the
// engine as in the trace suite, the suite clicks, moves the mouse and runs the context
// menu's commands through their identifiers, and reads back the tooltip, the clipboard,
// the saved file and the screen as it is shown.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "ScreenSupport.h"
#include "TraceSupport.h"

namespace tmtest {
namespace {

using namespace screentest;
namespace fs = std::filesystem;

class TimeScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    arrays_ = std::make_unique<HostArrays>();
    meter_ = openOnTimeBase(*arrays_, 1e-3);
    ASSERT_NE(meter_, nullptr);
    image_ = control(meter_, id::Image1);
    rec().Ipos1 = 150;
    rec().Dy1 = 5.0;
    emptyClipboard();
  }
  void TearDown() override {
    closeAllMeters();
    arrays_.reset();
  }
  kv::TVarDll& rec() { return recordOf(meter_); }
  void sweep(int from, int to, const std::function<float(int)>& current) {
    asEngine([&] {
      Engine e{meter_, rec()};
      for (int c = from; c <= to; ++c) {
        e.followUp();
        e.pointAt(c, current(c));
      }
    });
  }
  // Column holding a marker line (every screen row magenta), or -1.
  int markerColumnIn(const Pixels& p, int from, int to) {
    for (int x = from; x <= to; ++x)
      if (p.at(x, 5) == kMagenta && p.at(x, 295) == kMagenta) return x;
    return -1;
  }

  std::unique_ptr<HostArrays> arrays_;
  HWND meter_ = nullptr;
  HWND image_ = nullptr;
};

// Tests that a screen whose tools are not used is shown exactly as it is drawn, and that
// the tools' texts and clicks that find no point change nothing of it.
TEST_F(TimeScreen, UnusedToolsLeaveThePictureAsDrawn) {
  sweep(1, 200, [](int c) { return static_cast<float>(std::sin(c * 0.1)); });
  mouseAt(image_, 250, 100);  // no point there: no tooltip
  clickAt(image_, 300, 100);  // no point there: no marker
  EXPECT_EQ(tipText(meter_), L"");
  const Pixels drawn = pixelsOf(image_, Copy::Drawn), shown = pixelsOf(image_, Copy::Shown);
  ASSERT_FALSE(drawn.px.empty());
  EXPECT_TRUE(drawn == shown);
  EXPECT_EQ(shown.count(kMagenta), 0);
}

// Tests the tooltip for a known point: the clock text and current read-out the meter shows
// for that point, beside the pointer; nothing over a column without a point.
TEST_F(TimeScreen, TooltipShowsThePointUnderTheMouse) {
  sweep(1, 50, [](int c) { return c * 0.01f; });
  const std::wstring clock = textOf(control(meter_, id::Tps)), current = textOf(control(meter_, id::Edit1));
  mouseAt(image_, 50, 10);
  EXPECT_EQ(tipText(meter_), L"t = " + clock + L"   I = " + current);
  EXPECT_EQ(current, L"500.000mA");
  EXPECT_EQ(visibleTooltips(meter_), 1);
  mouseAt(image_, 51, 10);  // one column past the last point
  EXPECT_EQ(tipText(meter_), L"");
  EXPECT_EQ(visibleTooltips(meter_), 0);
  mouseAt(image_, 0, 10);  // column 0 holds no point: the run starts from the axis
  EXPECT_EQ(tipText(meter_), L"");
  mouseAt(image_, 1, 10);
  EXPECT_NE(tipText(meter_).find(L"I = 010.000mA"), std::wstring::npos);
  SendMessageW(image_, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(visibleTooltips(meter_), 0);
}

// Tests that the tooltip under a pointer resting over a changing screen is not rebuilt with
// every point, and follows it within a few ticks of its timer all the same.
TEST_F(TimeScreen, TooltipFollowsARestingPointerAtItsOwnPace) {
  sweep(1, 59, [](int c) { return c * 0.01f; });
  mouseAt(image_, 60, 10);  // one column past the last point: no tooltip yet
  EXPECT_EQ(tipText(meter_), L"");
  kvsupport::pumpRounds(200);  // about a second: every tick the last point asked for is over
  sweep(60, 60, [](int c) { return c * 0.01f; });  // a point arrives under the pointer
  EXPECT_EQ(tipText(meter_), L"");  // not at once: the tooltip's timer starts with the point
  EXPECT_TRUE(kvsupport::pumpUntil([&] { return tipText(meter_).find(L"I = 600.000mA") != std::wstring::npos; }))
      << narrow(tipText(meter_));
  EXPECT_EQ(visibleTooltips(meter_), 1);
}

// Tests that a tooltip under a resting pointer is shown anew (placed and painted again) only
// when what it shows changes: the same text at the same place costs nothing, and a longer
// text is shown at the same place, resized to it.
TEST_F(TimeScreen, RestingTooltipIsShownAnewOnlyWhenItsTextChanges) {
  sweep(1, 100, [](int c) { return c * 0.01f; });
  mouseAt(image_, 50, 10);
  const std::vector<HWND> tips = visibleTooltipWindows(meter_);
  ASSERT_EQ(tips.size(), 1u);
  RECT before;
  GetWindowRect(tips[0], &before);
  static int placed;
  static WNDPROC tipProc;
  placed = 0;
  tipProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      tips[0], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_WINDOWPOSCHANGING) ++placed;
        return CallWindowProcW(tipProc, h, m, w, l);
      })));
  mouseAt(image_, 50, 10);  // the timer's follow of an unchanged screen does the same
  EXPECT_EQ(placed, 0);
  clickAt(image_, 20, 10);  // marker A: its reading is added below the point's
  EXPECT_GT(placed, 0);
  RECT after;
  GetWindowRect(tips[0], &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_GT(after.bottom - after.top, before.bottom - before.top) << narrow(tipText(meter_));
  EXPECT_EQ(visibleTooltips(meter_), 1);
}

// Tests that markers are thin magenta lines over the trace that move with their points when
// the screen scrolls, that a marker is dropped when its point leaves, and that the tooltip
// shows the differences.
TEST_F(TimeScreen, MarkersFollowTheScrollAndDropWhenTheirPointLeaves) {
  sweep(1, 359, [](int c) { return c * 0.01f; });
  clickAt(image_, 100, 50);
  clickAt(image_, 200, 60, /*shift=*/true);
  Pixels p = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(markerColumnIn(p, 0, 150), 100);
  EXPECT_EQ(markerColumnIn(p, 150, 359), 200);
  EXPECT_EQ(p.count(kMagenta), 2 * 301);  // one column each, the screen's height
  mouseAt(image_, 300, 10);
  const std::wstring tip = tipText(meter_);
  // 100 columns of 1/30 ms apart and 1 A apart.
  EXPECT_NE(tip.find(L"\u0394T = 003.333ms   \u0394I = 001.000A   1/\u0394T = 300.000 hz"), std::wstring::npos) << narrow(tip);

  sweep(360, 360, [](int c) { return c * 0.01f; });  // the screen scrolls one column
  p = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(markerColumnIn(p, 0, 150), 99);
  EXPECT_EQ(markerColumnIn(p, 150, 359), 199);
  sweep(361, 459, [](int c) { return c * 0.01f; });
  EXPECT_EQ(markerColumnIn(pixelsOf(image_, Copy::Shown), 0, 150), 0);
  sweep(460, 460, [](int c) { return c * 0.01f; });  // marker A's point leaves the screen
  p = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(markerColumnIn(p, 0, 150), 99);  // only B is left, now in column 99
  EXPECT_EQ(p.count(kMagenta), 301);
  mouseAt(image_, 300, 10);
  EXPECT_EQ(tipText(meter_).find(L"\u0394T"), std::wstring::npos);

  // A double click clears the markers: the picture is shown as drawn again.
  clickAt(image_, 150, 50);
  clickAt(image_, 150, 50);
  EXPECT_TRUE(pixelsOf(image_, Copy::Shown) == pixelsOf(image_, Copy::Drawn));
}

// Tests that a shift+click for marker B at once beside marker A, within the double-click
// time and distance, sets B rather than clearing both; two plain clicks still clear.
TEST_F(TimeScreen, ShiftClickBesideMarkerAIsMarkerB) {
  sweep(1, 359, [](int c) { return c * 0.01f; });
  clickAt(image_, 100, 50);
  clickAt(image_, 101, 50, /*shift=*/true);
  Pixels p = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(p.count(kMagenta), 2 * 301);  // A in column 100, B in column 101
  EXPECT_EQ(markerColumnIn(p, 0, 100), 100);
  EXPECT_EQ(markerColumnIn(p, 101, 359), 101);
  clickAt(image_, 150, 50);
  clickAt(image_, 150, 50);
  EXPECT_TRUE(pixelsOf(image_, Copy::Shown) == pixelsOf(image_, Copy::Drawn));
}

// Tests that a playback of a recording with two time bases leaves every point it drew in
// the tools' data: on the second time base (2 ms after 1 ms, the time running on) the
// trace goes back over columns 16 to 30, whose first points stay drawn.
TEST_F(TimeScreen, PlaybackOverTwoTimeBasesKeepsEveryPointDrawn) {
  rec().FTailleMo = 10 * 1048576;  // as an engine sets it before its first point
  click(control(meter_, id::Enreg));  // records every point sent
  sweep(1, 30, [](int c) { return c * 0.01f; });
  restartTimeBase(*arrays_, meter_, 2e-3);
  asEngine([&] {
    Engine e{meter_, rec()};
    for (int k = 31; k <= 60; ++k) {
      e.followUp();
      e.point(k * 1e-3 / 30.0, 0.5f);  // column k / 2
    }
  });
  click(control(meter_, id::Arret));
  HWND play = control(meter_, id::Lecture);
  click(play);
  ASSERT_TRUE(kvsupport::pumpUntil([&] { return !isDown(play); }));
  ASSERT_TRUE(command(meter_, kv::ui::kCmdCopyData));
  const auto clip = clipboardText();
  ASSERT_TRUE(clip);
  EXPECT_EQ(csvRows(narrow(*clip)).size(), 61u);  // the header and the 60 points played
}

// Tests the marker commands a host gives a time to: the marker goes to the nearest point.
TEST_F(TimeScreen, MarkerCommandsTakeTheNearestPoint) {
  sweep(1, 100, [](int c) { return c * 0.01f; });
  const double a = 50.2 * 1e-3 / 30.0, b = 1.0;  // near column 50; beyond the screen: column 100
  ASSERT_TRUE(SendMessageW(meter_, kv::ui::kMeterScreenCommand, kv::ui::kCmdMarkerA, reinterpret_cast<LPARAM>(&a)));
  ASSERT_TRUE(SendMessageW(meter_, kv::ui::kMeterScreenCommand, kv::ui::kCmdMarkerB, reinterpret_cast<LPARAM>(&b)));
  const Pixels p = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(markerColumnIn(p, 0, 75), 50);
  EXPECT_EQ(markerColumnIn(p, 76, 359), 100);
  EXPECT_FALSE(SendMessageW(meter_, kv::ui::kMeterScreenCommand, kv::ui::kCmdMarkerA, 0));  // no value given
}

// Tests that the display, not only the picture's copy, shows a marker where its point went
// when the screen scrolls, far from the trace's rows, and nothing where it was.
TEST_F(TimeScreen, TheDisplayFollowsAScrolledMarker) {
  sweep(1, 359, [](int c) { return c * 0.01f; });  // rows 150 … 129, far from row 5
  clickAt(image_, 100, 140);
  EXPECT_EQ(displayedPixels(image_).at(100, 5), kMagenta);
  sweep(360, 370, [](int c) { return c * 0.01f; });
  const Pixels shown = displayedPixels(image_);
  EXPECT_EQ(shown.at(89, 5), kMagenta);
  EXPECT_NE(shown.at(100, 5), kMagenta);
  EXPECT_EQ(shown.at(89, 295), kMagenta);
  EXPECT_NE(shown.at(100, 295), kMagenta);
}

// Tests Copy data and Save data: time_s,current_A rows of exactly the points on screen, in
// full precision, the saved file equal to the clipboard's text.
TEST_F(TimeScreen, CopyAndSaveDataGiveThePointsOnScreen) {
  auto current = [](int c) { return static_cast<float>(0.1 * std::sin(c * 0.3) + 1e-9 * c); };
  sweep(1, 360, current);  // one scroll: columns 0 … 359 hold points 1 … 360
  ASSERT_TRUE(command(meter_, kv::ui::kCmdCopyData));
  const std::optional<std::wstring> clip = clipboardText();
  ASSERT_TRUE(clip);
  bool crlf = false;
  const auto rows = csvRows(narrow(*clip), &crlf);
  EXPECT_TRUE(crlf);
  ASSERT_EQ(rows.size(), 361u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"time_s", "current_A"}));
  for (int i = 1; i <= 360; ++i) {
    ASSERT_EQ(rows[i].size(), 2u);
    EXPECT_EQ(std::strtod(rows[i][0].c_str(), nullptr), i * 1e-3 / 30.0) << i;
    EXPECT_EQ(std::strtof(rows[i][1].c_str(), nullptr), current(i)) << i;
  }

  const fs::path file = fs::temp_directory_path() / ("kv-screen-" + std::to_string(GetCurrentProcessId()) + ".csv");
  ASSERT_TRUE(command(meter_, kv::ui::kCmdSaveData, file.wstring().c_str()));
  std::ifstream in(file, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_EQ(saved, narrow(*clip));
  fs::remove(file);
  EXPECT_FALSE(fs::exists(file.wstring() + L".part"));
  // A folder that does not exist: the command fails and leaves nothing.
  const fs::path nowhere = fs::temp_directory_path() / "kv-no-such-folder" / "x.csv";
  EXPECT_FALSE(command(meter_, kv::ui::kCmdSaveData, nowhere.wstring().c_str()));
  EXPECT_FALSE(fs::exists(nowhere));
}

// The save dialog's answer, given by a thread timer while the dialog runs its loop.
std::wstring g_dialogFile;
bool g_dialogSeen = false;
void CALLBACK answerSaveDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dlg = FindWindowW(L"#32770", nullptr);
  if (!dlg || !IsWindowVisible(dlg)) return;
  KillTimer(nullptr, id);
  g_dialogSeen = true;
  constexpr int kFileNameCombo = 0x47C;  // cmb13 of the standard file dialog
  if (!GetDlgItem(dlg, kFileNameCombo)) {
    PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SetDlgItemTextW(dlg, kFileNameCombo, g_dialogFile.c_str());
  PostMessageW(dlg, WM_COMMAND, IDOK, 0);
}

// Tests Save data through the standard save dialog, as the menu runs it: the file the
// user names is written, and the current directory (where the recording lives) stays.
TEST_F(TimeScreen, SaveDataThroughTheStandardDialog) {
  sweep(1, 30, [](int c) { return c * 1e-3f; });
  const fs::path file = fs::temp_directory_path() / ("kv-dialog-" + std::to_string(GetCurrentProcessId()) + ".csv");
  std::error_code ec;
  fs::remove(file, ec);
  const fs::path before = fs::current_path();
  g_dialogFile = file.wstring();
  g_dialogSeen = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, answerSaveDialog);
  const bool saved = command(meter_, kv::ui::kCmdSaveData);
  KillTimer(nullptr, timer);
  ASSERT_TRUE(g_dialogSeen);
  ASSERT_TRUE(saved);
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_EQ(csvRows(text).size(), 31u);
  EXPECT_EQ(fs::current_path(), before);
  fs::remove(file, ec);
}

// Tests the reference overlay: held, it is drawn dim teal where the live trace is not, never
// over a white pixel of the live trace; it survives a new screen and power on and off,
// moves with the zero line and rescales with the range and the log display; Clear
// reference gives the plain picture back.
TEST_F(TimeScreen, ReferenceIsDrawnUnderTheLiveTraceAndFollowsTheSettings) {
  sweep(1, 100, [](int) { return 5.0f; });  // row 120 at 5 A per division
  ASSERT_TRUE(command(meter_, kv::ui::kCmdHoldReference));
  restartTimeBase(*arrays_, meter_, 1e-3);  // a new screen: the live trace is gone
  sweep(1, 50, [](int c) { return c < 30 ? 5.0f : 2.5f; });  // on the reference up to 29, then row 135
  Pixels shown = pixelsOf(image_, Copy::Shown);
  const Pixels drawn = pixelsOf(image_, Copy::Drawn);
  EXPECT_EQ(shown.at(75, 120), kTeal);
  EXPECT_EQ(shown.at(40, 120), kTeal);
  EXPECT_EQ(shown.at(40, 135), kWhite);
  for (int y = 0; y <= 300; ++y)
    for (int x = 0; x < 360; ++x)
      if (drawn.at(x, y) == kWhite) {
        ASSERT_EQ(shown.at(x, y), kWhite) << x << "," << y;
      }
  EXPECT_EQ(shown.at(20, 120), kWhite);  // where both lie, the live trace is on top

  rec().Ipos1 = 90;  // the zero line two divisions up: 5 A now on row 60
  shown = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(shown.at(75, 60), kTeal);
  EXPECT_NE(shown.at(75, 120), kTeal);
  rec().Ipos1 = 150;
  rec().Dy1 = 0.5;  // 10 divisions: clamped to the top row
  EXPECT_EQ(pixelsOf(image_, Copy::Shown).at(75, 0), kTeal);
  toggle(control(meter_, id::log1));  // log: 1 + log10(10) = 2 divisions, row 90
  EXPECT_EQ(pixelsOf(image_, Copy::Shown).at(75, 90), kTeal);
  toggle(control(meter_, id::log1));
  rec().Dy1 = 5.0;

  // Power on and off: the circuit of the lone meter is refused, the run ends at once.
  HWND am = control(meter_, id::AM);
  click(am);
  pumpUntil([&] { return !isDown(am); });
  if (isDown(am)) click(am);
  pumpUntil([&] { return !isDown(am); });
  EXPECT_EQ(pixelsOf(image_, Copy::Shown).at(75, 120), kTeal);

  ASSERT_TRUE(command(meter_, kv::ui::kCmdClearReference));
  EXPECT_TRUE(pixelsOf(image_, Copy::Shown) == pixelsOf(image_, Copy::Drawn));
  EXPECT_FALSE(command(meter_, kv::ui::kCmdClearReference));  // nothing left to clear
}

// Tests Copy picture: the clipboard holds the screen as it is shown, overlay included.
TEST_F(TimeScreen, CopyPictureIsTheShownScreen) {
  sweep(1, 120, [](int c) { return c * 0.05f; });
  ASSERT_TRUE(command(meter_, kv::ui::kCmdHoldReference));
  clickAt(image_, 60, 40);
  ASSERT_TRUE(command(meter_, kv::ui::kCmdCopyPicture));
  const std::optional<Pixels> pic = clipboardPicture();
  ASSERT_TRUE(pic);
  const Pixels shown = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(pic->width, 371);
  EXPECT_EQ(pic->height, 328);
  EXPECT_TRUE(*pic == shown);
  EXPECT_GT(pic->count(kMagenta), 0);
}

// Tests the measurements window: an owned window with the measurements of the points on
// screen, kept up to date as points arrive, hidden by the command again.
TEST_F(TimeScreen, MeasurementsOfTheScreen) {
  sweep(1, 100, [](int c) { return c <= 50 ? 0.0f : 1.0f; });
  ASSERT_TRUE(command(meter_, kv::ui::kCmdMeasurements));
  EXPECT_EQ(ownedWindows(meter_).size(), 1u);
  EXPECT_EQ(measureText(meter_),
            L"Points: 100\r\nMinimum: 0 A\r\nMaximum: 1.000 A\r\nMean: 500.0 mA\r\n"
            L"RMS: 707.1 mA\r\nPeak-to-peak: 1.000 A\r\n");
  sweep(101, 150, [](int) { return 1.0f; });
  const std::wstring later = measureText(meter_);
  EXPECT_EQ(later.substr(0, later.find(L"\r\n")), L"Points: 150");
  ASSERT_TRUE(command(meter_, kv::ui::kCmdMeasurements));
  EXPECT_TRUE(ownedWindows(meter_).empty());
}

// Tests Auto range: the knobs are turned as a user would turn them, so that the range,
// its read-out and the saved settings follow, and a trace above the zero line is centred.
TEST_F(TimeScreen, AutoRangeTurnsTheKnobsToShowTheScreen) {
  EXPECT_FALSE(command(meter_, kv::ui::kCmdAutoRange));  // nothing on the screen yet
  // 0 then 2.4 mA: .5mA a division puts the peak 4.8 divisions up; the span 0 … 4.8 is
  // centred by moving the zero line 2 divisions down (row 210, position knob 30).
  sweep(1, 100, [](int c) { return c <= 50 ? 0.0f : 2.4e-3f; });
  ASSERT_TRUE(command(meter_, kv::ui::kCmdAutoRange));
  EXPECT_EQ(SendMessageW(control(meter_, id::CurRotaV1), kv::ui::kKnobGetPos, 0, 0), 40);
  EXPECT_EQ(SendMessageW(control(meter_, id::V50A1), kv::ui::kKnobGetPos, 0, 0), 30);
  EXPECT_EQ(rec().Dy1, 5e-4);
  EXPECT_EQ(rec().Ipos1, 210);
  auto caption = [this] {
    wchar_t text[32] = {};
    GetWindowTextW(control(meter_, id::Volts1), text, 32);
    return std::wstring(text);
  };
  EXPECT_EQ(caption(), L".5mA");
  // A constant −35 nA: 10nA a division (5nA would need 7), the zero line 2 divisions up
  // (the span −3.5 … 0 centred at −1.75).
  restartTimeBase(*arrays_, meter_, 1e-3);
  sweep(1, 100, [](int) { return -35e-9f; });
  ASSERT_TRUE(command(meter_, kv::ui::kCmdAutoRange));
  EXPECT_EQ(SendMessageW(control(meter_, id::CurRotaV1), kv::ui::kKnobGetPos, 0, 0), 85);
  EXPECT_EQ(rec().Ipos1, 90);
  EXPECT_EQ(caption(), L"10nA");
  // 3 nA needs the divider: 1nA a division, DivW pressed as a user would.
  restartTimeBase(*arrays_, meter_, 1e-3);
  sweep(1, 100, [](int c) { return c % 2 ? 3e-9f : -3e-9f; });
  ASSERT_TRUE(command(meter_, kv::ui::kCmdAutoRange));
  EXPECT_EQ(SendMessageW(control(meter_, id::DivW), kv::ui::kButtonGetDown, 0, 0), 1);
  EXPECT_EQ(SendMessageW(control(meter_, id::CurRotaV1), kv::ui::kKnobGetPos, 0, 0), 5);
  EXPECT_EQ(rec().Ipos1, 150);
  EXPECT_DOUBLE_EQ(rec().Dy1, 1e-9);
  EXPECT_EQ(caption(), L"1nA");
}

}  // namespace
}  // namespace tmtest
