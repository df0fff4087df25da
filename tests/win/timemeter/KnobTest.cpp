// Tests of the knobs of the time-domain meter window, turned with keys as a user would:
// time base, range with the divider, zero-line position and its read-out, and the settings
// restored from the component's host record when the window opens.
#include "MeterHarness.h"

#include <vector>

#include "ui/ControlIds.h"

namespace tmtest {
namespace {

namespace id = kv::ui::tmesure;

// BoolT shows on the external time-base LED at the engine's next 0x401: dark while the
// time per division follows the host, lit on the window's own time base.
bool ownTimeBase(HWND w) {
  sendTimeBaseFollowUp(w);
  return isLit(control(w, id::TosciLED1));
}

class MeterTest : public ::testing::Test {
 protected:
  void TearDown() override { closeAllMeters(); }
};

// ---- Time base --------------------------------------------------------------------------

struct TimeBaseCase {
  const char* name;
  std::vector<int> positions;  // visited in order from a fresh window
  const wchar_t* caption;      // nullptr: text 168
  const wchar_t* slot17;
  bool own;                    // !BoolT
};

class TimeBaseKnob : public ::testing::TestWithParam<TimeBaseCase> {
 protected:
  void TearDown() override { closeAllMeters(); }
};

TEST_P(TimeBaseKnob, PositionsGiveIndexCaptionAndMode) {
  const TimeBaseCase& c = GetParam();
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  for (int p : c.positions) turnTo(control(w, id::Temps), p);
  EXPECT_EQ(textOf(control(w, id::LTemps)), c.caption ? c.caption : dllText(9, 168));
  EXPECT_EQ(arrays.slot(kv::slot::TimeBase), c.slot17);
  EXPECT_EQ(ownTimeBase(w), c.own);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeBaseKnob, ::testing::Values(
    TimeBaseCase{"Fresh", {}, L"5S", L"", false},  // follows the host until moved
    TimeBaseCase{"OneToThreeOnIndexZero", {1, 3}, L"5S", L"", false},
    TimeBaseCase{"Four", {4}, L"2S", L"1", true},
    TimeBaseCase{"BackToThree", {4, 3}, L"5S", L"0", true},
    TimeBaseCase{"FortyEight", {48}, L"500\u00B5S", L"12", true},
    TimeBaseCase{"NinetyNine", {99}, L"50nS", L"24", true},
    TimeBaseCase{"Hundred", {100}, L"20nS", L"25", true},
    TimeBaseCase{"External", {8, 0}, nullptr, L"26", false},
    TimeBaseCase{"ExternalThenOwn", {8, 0, 20}, L"100mS", L"5", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Range ------------------------------------------------------------------------------

struct RangeCase {
  const char* name;
  int position;
  bool divider;  // DivW clicked after the knob
  const wchar_t* caption;
  const wchar_t* slot19;
  const wchar_t* slot18;
};

class RangeKnob : public ::testing::TestWithParam<RangeCase> {
 protected:
  void TearDown() override { closeAllMeters(); }
};

TEST_P(RangeKnob, PositionsAndDividerGiveRange) {
  const RangeCase& c = GetParam();
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  turnTo(control(w, id::CurRotaV1), c.position);
  if (c.divider) click(control(w, id::DivW));
  EXPECT_EQ(textOf(control(w, id::Volts1)), c.caption);
  EXPECT_EQ(arrays.slot(kv::slot::Range), c.slot19);
  EXPECT_EQ(arrays.slot(kv::slot::Divider), c.slot18);
  EXPECT_EQ(isDown(control(w, id::DivW)), c.divider);
  EXPECT_EQ(isLit(control(w, id::V50LED)), c.divider);
  EXPECT_EQ(textOf(control(w, id::DPos)), formatted(0) + L" A");  // zero line at the centre
}

INSTANTIATE_TEST_SUITE_P(Table, RangeKnob, ::testing::Values(
    RangeCase{"Five", 5, false, L"1 A", L"1", L"0"},
    RangeCase{"EightyFour", 84, false, L"50nA", L"16", L"0"},
    RangeCase{"EightyFive", 85, false, L"10nA", L"17", L"0"},
    RangeCase{"Hundred", 100, false, L"10nA", L"17", L"0"},
    RangeCase{"ZeroDivided", 0, true, L"5nA", L"0", L"-1"},
    RangeCase{"FortyDivided", 40, true, L".5pA", L"8" /* 40 div 5 */, L"-1"},
    RangeCase{"EightyDivided", 80, true, L".05f", L"16", L"-1"},
    RangeCase{"HundredDivided", 100, true, L".01f", L"17", L"-1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeterTest, DividerClickedTwiceComesBackUp) {
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  click(control(w, id::DivW));
  click(control(w, id::DivW));
  EXPECT_FALSE(isDown(control(w, id::DivW)));
  EXPECT_FALSE(isLit(control(w, id::V50LED)));
  EXPECT_EQ(textOf(control(w, id::Volts1)), L"5 A");
  EXPECT_EQ(arrays.slot(kv::slot::Divider), L"0");
}

// ---- Zero-line position -----------------------------------------------------------------

struct PositionCase {
  const char* name;
  int position;
  bool offCentre;    // LED1
  double readout;    // Dy1 × (150 − Ipos1) / 30 with 5 A per division
};

class PositionKnob : public ::testing::TestWithParam<PositionCase> {
 protected:
  void TearDown() override { closeAllMeters(); }
};

TEST_P(PositionKnob, ZeroLineLedAndReadout) {
  const PositionCase& c = GetParam();
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  turnTo(control(w, id::V50A1), c.position);
  EXPECT_EQ(isLit(control(w, id::LED1)), c.offCentre);
  EXPECT_EQ(textOf(control(w, id::DPos)), formatted(c.readout) + L" A");
  EXPECT_TRUE(host().texts(0).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, PositionKnob, ::testing::Values(
    PositionCase{"Top", 100, true, 25},           // row 0: five divisions of 5 A
    PositionCase{"Bottom", 0, true, -25},         // row 300
    PositionCase{"BottomNine", 9, true, -25},
    PositionCase{"CentreFiftyNine", 59, false, 0},
    PositionCase{"Sixty", 60, true, 5},           // row 120: one division
    PositionCase{"FortyNine", 49, true, -5}),     // row 180
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeterTest, ResetBringsTheZeroLineBack) {
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  turnTo(control(w, id::V50A1), 100);
  ASSERT_TRUE(isLit(control(w, id::LED1)));
  click(control(w, id::Reset));
  EXPECT_EQ(knobPosition(control(w, id::V50A1)), 50);
  EXPECT_FALSE(isLit(control(w, id::LED1)));
  EXPECT_EQ(textOf(control(w, id::DPos)), formatted(0) + L" A");
  EXPECT_FALSE(isDown(control(w, id::Reset)));  // a push button
}

// Tests that without FloatToStrElc the read-out keeps its text and the handler's own error
// text reaches the host, while the rest of the handler still acts.
TEST_F(MeterTest, MissingFormatterReportsAndKeepsTheReadout) {
  HostArrays arrays(Formatter::Missing);
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  host().clear();
  turnTo(control(w, id::V50A1), 100);
  EXPECT_TRUE(isLit(control(w, id::LED1)));
  EXPECT_EQ(textOf(control(w, id::DPos)), L"0 A");
  std::vector<std::wstring> errors = host().texts(0);
  ASSERT_FALSE(errors.empty());
  for (const auto& e : errors) EXPECT_EQ(e, L"0101;Drelix.dll; FloatToStrElc=nil, error = 5");

  host().clear();
  turnTo(control(w, id::CurRotaV1), 5);
  EXPECT_EQ(textOf(control(w, id::Volts1)), L"1 A");
  EXPECT_EQ(arrays.slot(kv::slot::Range), L"1");
  EXPECT_EQ(textOf(control(w, id::DPos)), L"0 A");
  errors = host().texts(0);
  ASSERT_EQ(errors.size(), 5u);  // one per position 1 … 5
  EXPECT_EQ(errors.back(), L"0101;Drelix.dll; FloatToStrElc=nil, error = 2");
}

// ---- Settings restored at opening -------------------------------------------------------

struct RestoreCase {
  const char* name;
  const wchar_t *slot17, *slot18, *slot19;
  const wchar_t* timeCaption;  // nullptr: text 168
  int timeKnob;
  const wchar_t* rangeCaption;
  int rangeKnob;
  bool dividerDown;
  bool own;  // !BoolT
};

class Restore : public ::testing::TestWithParam<RestoreCase> {
 protected:
  void TearDown() override { closeAllMeters(); }
};

TEST_P(Restore, OpensWithTheKeptSettings) {
  const RestoreCase& c = GetParam();
  HostArrays arrays;
  arrays.setSlot(kv::slot::TimeBase, c.slot17);
  arrays.setSlot(kv::slot::Divider, c.slot18);
  arrays.setSlot(kv::slot::Range, c.slot19);
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(textOf(control(w, id::LTemps)), c.timeCaption ? c.timeCaption : dllText(9, 168));
  EXPECT_EQ(knobPosition(control(w, id::Temps)), c.timeKnob);
  EXPECT_EQ(textOf(control(w, id::Volts1)), c.rangeCaption);
  EXPECT_EQ(knobPosition(control(w, id::CurRotaV1)), c.rangeKnob);
  EXPECT_EQ(isDown(control(w, id::DivW)), c.dividerDown);
  EXPECT_FALSE(isLit(control(w, id::V50LED)));  // not until the range is used
  EXPECT_EQ(textOf(control(w, id::DPos)), L"0 A");
  EXPECT_EQ(ownTimeBase(w), c.own);
  // Opening writes nothing back.
  EXPECT_EQ(arrays.slot(kv::slot::TimeBase), c.slot17);
  EXPECT_EQ(arrays.slot(kv::slot::Range), c.slot19);
}

INSTANTIATE_TEST_SUITE_P(Table, Restore, ::testing::Values(
    RestoreCase{"Fresh", L"", L"", L"", L"5S", 0, L"5 A", 0, false, false},
    RestoreCase{"External", L"26", L"", L"", nullptr, 0, L"5 A", 0, false, false},
    RestoreCase{"OwnDivided", L"12", L"-1", L"4", L"500\u00B5S", 48, L"50pA", 20, true, true},
    RestoreCase{"OwnUp", L"5", L"0", L"17", L"100mS", 20, L"10nA", 85, false, true},
    RestoreCase{"AnyIntegerIsDown", L"25", L"1", L"0", L"20nS", 100, L"5nA", 0, true, true},
    RestoreCase{"DividerWithoutRange", L"", L"-1", L"", L"5S", 0, L"5 A", 0, false, false},
    RestoreCase{"GarbageAll", L"abc", L"1", L"99", L"5S", 0, L"5 A", 0, false, false},
    RestoreCase{"GarbageDivider", L"-1", L"x", L"3", L"5S", 0, L".1 A", 15, false, false},
    RestoreCase{"TimeBaseBeyond", L"27", L"", L"-2", L"5S", 0, L"5 A", 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests that the window drops a recording left from an earlier opening.
TEST_F(MeterTest, OpeningDeletesAnOldRecording) {
  HANDLE f = CreateFileW(L"Ins3.Osc", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  HostArrays arrays;
  HWND w = openMeter(arrays, 9);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetFileAttributesW(L"Ins3.Osc"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tmtest
