// Tests of the frequency-response window opened by a host: its layout, its knobs and
// switches, the position read-out through the formatting library, closing and help.
#include "FreqHarness.h"

#include <cmath>
#include <limits>

#include "plugin/core/TextFields.h"
#include "ui/ControlIds.h"

namespace kvtest {
namespace {

namespace id = kv::ui::tfmesure;

constexpr uint16_t kEnglish = 9;
constexpr uint16_t kFrench = 12;

// A control of the layout table. Auto-sized labels have no size to check (-1); the caption
// is a text number of the string table, a literal, or nothing to check.
struct Placement {
  int id;
  int parent;  // 0: the form
  int x, y, width, height;
  int textNumber;
  const wchar_t* literal;
};

constexpr Placement kLayout[] = {
    {id::Image1, 0, 0, -1, 371, 328, 0, nullptr},
    {id::Volts1, 0, 273, 23, -1, -1, 0, L"5 A"},
    {id::DPos, 0, 273, 36, -1, -1, 0, L"0 A"},
    {id::Amp, 0, 273, 51, -1, -1, 0, L"5 A"},
    {id::Fre, 0, 273, 65, -1, -1, 0, L"0000000.0 Mhz"},
    {id::Ang, 0, 273, 80, -1, -1, 0, L"90.0\u00B0"},
    {id::Erreur, 0, 0, 333, 503, 19, 0, nullptr},
    {id::GroupBox3, 0, 376, 1, 123, 66, 0, L""},
    {id::Pow1, id::GroupBox3, 7, 27, -1, -1, 167, nullptr},
    {id::AM, id::GroupBox3, 53, 23, 35, 25, 168, nullptr},
    {id::GroupBox2, 0, 376, 73, 123, 95, 0, L""},
    {id::log1, id::GroupBox2, 8, 15, 43, 17, 177, nullptr},
    {id::DivW, id::GroupBox2, 65, 12, 49, 25, 178, nullptr},
    {id::CurRotaV1, id::GroupBox2, 6, 35, 53, 53, 0, nullptr},
    {id::V50LED, id::GroupBox2, 79, 59, 17, 17, 0, nullptr},
    {id::PoVI, 0, 377, 174, 122, 66, 158, nullptr},
    {id::LED1, id::PoVI, 12, 21, 17, 17, 0, nullptr},
    {id::Reset, id::PoVI, 4, 44, 35, 15, 160, nullptr},
    {id::V50A1, id::PoVI, 44, 9, 53, 53, 0, nullptr},
    {id::Freq, 0, 377, 239, 122, 90, 0, L""},
    {id::Lineaire, id::Freq, 7, 14, 60, 20, 166, nullptr},
    {id::JvLED1, id::Freq, 32, 40, 17, 17, 0, nullptr},
    {id::Operat, id::Freq, 32, 63, -1, -1, 165, nullptr},
    {id::BoutOperat, id::Freq, 68, 34, 53, 53, 0, nullptr},
};

class LayoutTest : public ::testing::TestWithParam<uint16_t> {};

// Tests that every control of the table is a child window at its place with its caption,
// in the form the host opened, in each language.
TEST_P(LayoutTest, ControlsStandWhereTheTablePutsThem) {
  const uint16_t lang = GetParam();
  FreqWindow w(lang, Formatter::Stand_in);
  ASSERT_TRUE(w.open());
  RECT client;
  GetClientRect(w.form(), &client);
  EXPECT_EQ(client.right, 503);
  EXPECT_EQ(client.bottom, 352);
  EXPECT_EQ(GetWindow(w.form(), GW_OWNER), w.host.hwnd());
  EXPECT_TRUE(GetWindowLongPtrW(w.form(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  wchar_t caption[256] = {};
  GetWindowTextW(w.form(), caption, 256);
  EXPECT_EQ(std::wstring(caption), dllText(lang, 188) + L" Ins1");

  for (const Placement& p : kLayout) {
    SCOPED_TRACE(p.id);
    HWND h = w.control(p.id);
    ASSERT_NE(h, nullptr);
    HWND parent = p.parent ? w.control(p.parent) : w.form();
    EXPECT_EQ(GetParent(h), parent);
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, p.x);
    EXPECT_EQ(r.top, p.y);
    if (p.width >= 0) {
      EXPECT_EQ(r.right - r.left, p.width);
      EXPECT_EQ(r.bottom - r.top, p.height);
    }
    if (p.textNumber) {
      EXPECT_FALSE(dllText(lang, static_cast<uint16_t>(p.textNumber)).empty());
      EXPECT_EQ(w.textOf(p.id), dllText(lang, static_cast<uint16_t>(p.textNumber)));
    }
    if (p.literal) {
      EXPECT_EQ(w.textOf(p.id), p.literal);
    }
  }
  // The fresh state: divider up, LEDs dark but JvLED1 lit and steady, power off.
  EXPECT_FALSE(w.down(id::DivW));
  EXPECT_FALSE(w.down(id::AM));
  EXPECT_FALSE(w.lit(id::V50LED));
  EXPECT_FALSE(w.lit(id::LED1));
  EXPECT_TRUE(w.lit(id::JvLED1));
  EXPECT_FALSE(w.blinking(id::JvLED1));
  EXPECT_EQ(w.knob(id::CurRotaV1), 0);
  EXPECT_EQ(w.knob(id::V50A1), 50);
  EXPECT_EQ(w.knob(id::BoutOperat), 1);
  EXPECT_EQ(w.panel(0), L"");
  EXPECT_EQ(w.panel(1), L"");
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutTest, ::testing::Values(kEnglish, kFrench),
                         [](const auto& info) { return info.param == kEnglish ? "English" : "French"; });

// Tests that any window kind but 1.0 opens this window.
TEST(OpenTest, KindsOtherThanOneOpenTheFrequencyWindow) {
  for (double kind : {0.0, 2.0, std::numeric_limits<double>::quiet_NaN()}) {
    FreqWindow w(kEnglish, Formatter::Stand_in, kind);
    EXPECT_TRUE(w.open()) << kind;
  }
}

struct RangeCase {
  int position;
  bool divider;
  const wchar_t* caption;
  const wchar_t* offset;  // DPos with the position knob at 100: five divisions
};

// Tests the range knob's table with and without the divider, and the zero-line current
// that the range gives (Dy1 × 5 at the top row).
TEST(RangeTest, KnobPositionsSelectTheirRanges) {
  const RangeCase cases[] = {
      {0, false, L"5 A", L"[25] A"},       {4, false, L"5 A", L"[25] A"},
      {5, false, L"1 A", L"[5] A"},        {20, false, L"50mA", L"[0.25] A"},
      {84, false, L"50nA", L"[2.5e-07] A"}, {85, false, L"10nA", L"[5e-08] A"},
      {100, false, L"10nA", L"[5e-08] A"}, {0, true, L"5nA", L"[2.5e-08] A"},
      {90, true, L".01f", L"[5e-17] A"},
  };
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.setKnob(id::V50A1, 100);
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.position);
    if (w.down(id::DivW) != c.divider) w.click(id::DivW);
    w.setKnob(id::CurRotaV1, c.position);
    EXPECT_EQ(w.textOf(id::Volts1), c.caption);
    EXPECT_EQ(w.textOf(id::DPos), c.offset);
  }
}

// Tests that the divider button lights V50LED and the knob leaves it alone; the range the
// knob selects while the divider is in is the divided one.
TEST(RangeTest, DividerButtonAndKnob) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.click(id::DivW);
  EXPECT_TRUE(w.down(id::DivW));
  EXPECT_TRUE(w.lit(id::V50LED));
  EXPECT_EQ(w.textOf(id::Volts1), L"5nA");
  EXPECT_EQ(w.textOf(id::DPos), L"[0] A");
  w.setKnob(id::CurRotaV1, 85);
  EXPECT_EQ(w.textOf(id::Volts1), L".01f");
  EXPECT_TRUE(w.lit(id::V50LED));
  w.click(id::DivW);
  EXPECT_FALSE(w.lit(id::V50LED));
  EXPECT_EQ(w.textOf(id::Volts1), L"10nA");
  EXPECT_TRUE(w.host.deliveries().empty());
}

// Tests the position knob: top, bottom and centre rows, LED1 and the reset button.
TEST(PositionTest, KnobResetAndLed) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.setKnob(id::V50A1, 100);
  EXPECT_TRUE(w.lit(id::LED1));
  EXPECT_EQ(w.textOf(id::DPos), L"[25] A");
  for (int p : {0, 9}) {
    w.setKnob(id::V50A1, p);
    EXPECT_EQ(w.textOf(id::DPos), L"[-25] A") << p;
  }
  w.setKnob(id::V50A1, 59);  // 50 … 59 is the centre row
  EXPECT_FALSE(w.lit(id::LED1));
  EXPECT_EQ(w.textOf(id::DPos), L"[0] A");
  w.setKnob(id::V50A1, 70);
  EXPECT_TRUE(w.lit(id::LED1));
  w.click(id::Reset);
  EXPECT_EQ(w.knob(id::V50A1), 50);
  EXPECT_FALSE(w.lit(id::LED1));
  EXPECT_EQ(w.textOf(id::DPos), L"[0] A");
}

struct MissingCase {
  const char* name;
  std::function<void(FreqWindow&)> act;
  const wchar_t* text;
};

// Tests that each handler without the formatting function sends its own error text, kind
// 0, and leaves DPos as it was while its other effects still happen.
TEST(PositionTest, MissingFormatterIsReportedPerHandler) {
  const MissingCase cases[] = {
      {"divider", [](FreqWindow& w) { w.click(id::DivW); }, L"0101;Kavorel.dll;FloatToStrElc=nil, error = 11"},
      {"range", [](FreqWindow& w) { w.setKnob(id::CurRotaV1, 5); }, L"0101;Kavorel.dll;FloatToStrElc=nil, error = 12"},
      {"position", [](FreqWindow& w) { w.setKnob(id::V50A1, 100); },
       L"0101;Kavorel.dll;FloatToStrElc=nil, error = 13"},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreqWindow w(kEnglish, Formatter::Missing);
    w.host.messages.clear();
    c.act(w);
    const auto texts = w.host.deliveries();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().first, c.text);
    EXPECT_EQ(texts.back().second, 0);
    EXPECT_EQ(w.textOf(id::DPos), L"0 A");
  }
  FreqWindow w(kEnglish, Formatter::Missing);
  w.click(id::DivW);
  EXPECT_TRUE(w.lit(id::V50LED));
  EXPECT_EQ(w.textOf(id::Volts1), L"5nA");
}

// Tests the frequency-range knob's unit captions.
TEST(FrequencyRangeTest, KnobSetsTheUnit) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  const std::pair<int, const wchar_t*> steps[] = {{3, L"Mhz"}, {1, L"hz"}, {2, L"Khz"}, {4, L"Ghz"}, {5, L"Thz"}};
  for (const auto& [position, unit] : steps) {
    w.setKnob(id::BoutOperat, position);
    EXPECT_EQ(w.textOf(id::Operat), unit) << position;
  }
}

// Tests that the linear switch makes JvLED1 blink and that unchecking it stops the blink.
TEST(LinearTest, SwitchBlinksTheLed) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.clickCheckBox(id::Lineaire);
  EXPECT_EQ(SendMessageW(w.control(id::Lineaire), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(w.blinking(id::JvLED1));
  w.clickCheckBox(id::Lineaire);
  EXPECT_FALSE(w.blinking(id::JvLED1));
}

// Tests that closing marks the host record, tells the host and releases the library's
// activation; help asks the host with the window kind 2 and the library's table index.
TEST(ClosingTest, CloseAndHelpTellTheHost) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.host.messages.clear();
  SendMessageW(w.form(), WM_HELP, 0, 0);
  ASSERT_EQ(w.host.messages.size(), 1u);
  EXPECT_EQ(w.host.messages[0].message, 0x40Au);
  EXPECT_EQ(w.host.messages[0].w, 2u);
  EXPECT_EQ(w.host.messages[0].l, 1);

  w.host.messages.clear();
  w.close();
  EXPECT_FALSE(w.open());
  EXPECT_EQ(w.components[1].RInterdit, 384);
  EXPECT_EQ(w.table[1].Activate, 0);
  ASSERT_FALSE(w.host.messages.empty());
  EXPECT_EQ(w.host.messages[0].message, 0x400u);
  EXPECT_EQ(w.host.messages[0].w, 27u);
  EXPECT_EQ(w.host.messages[0].l, 1);
}

// Tests that help asks nothing when the table holds no entry of this library from index 1.
TEST(ClosingTest, HelpWithoutOwnEntrySendsNothing) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  kv::setFieldText(w.table[1].Name, kv::kNameUnits, u"other.dll");
  w.host.messages.clear();
  SendMessageW(w.form(), WM_HELP, 0, 0);
  EXPECT_TRUE(w.host.messages.empty());
}

}  // namespace
}  // namespace kvtest
