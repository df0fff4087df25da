// Tests of the window's response plot fed with 0x400 messages from another thread, as the
// sweep engine sends them, and of the cursor read-out over the plotted points.
#include "FreqHarness.h"

#include <cmath>
#include <string>

#include "ui/ControlIds.h"

namespace kvtest {
namespace {

namespace id = kv::ui::tfmesure;

constexpr uint16_t kEnglish = 9;
constexpr uint32_t kRed = 0xFF0000;    // 0x00RRGGBB
constexpr uint32_t kWhite = 0xFFFFFF;

// The read-out with the locale's decimal separator in place of '.'.
std::wstring local(std::wstring s) {
  wchar_t sep[8] = L".";
  GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8);
  for (wchar_t& c : s)
    if (c == L'.') c = sep[0];
  return s;
}

struct RowCase {
  const char* name;
  float re, im;
  int phaseRow, amplitudeRow;  // with Ipos1 150 and 5 A per division
};

// Each case is sent twice, so that its second point is a level segment over three columns.
const RowCase kRows[] = {
    {"zero", 0.0f, 0.0f, 188, 150},        // phase +90: 150 + 75 − 37.5 = 187.5 → 188
    {"negative real", -1.0f, 0.0f, 150, 144},  // phase +180 sits on the zero line
    {"phase 0", 5.0f, 0.0f, 225, 120},     // 5 A: one division above the zero line
    {"phase 45", 2.5f, 2.5f, 206, 129},    // 206.25; |2.5+2.5i| = 3.536 A → 128.8 → 129
    {"phase -90", 0.0f, -2.5f, 262, 135},  // 262.5 → 262 (half to even); 2.5 A → 135
    {"not finite", NAN, 1.0f, 225, 150},   // fallback rows: middle of the phase band, zero line
};

// Tests the rows each kind of current is drawn on, read back from the screen's pixels.
TEST(PlotTest, PointsLandOnTheirRows) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  std::vector<std::pair<float, float>> points;
  for (const RowCase& c : kRows) {
    points.emplace_back(c.re, c.im);
    points.emplace_back(c.re, c.im);
  }
  w.plot(points);
  for (size_t k = 0; k < std::size(kRows); ++k) {
    const RowCase& c = kRows[k];
    SCOPED_TRACE(c.name);
    const int column = static_cast<int>(3 * (2 * k + 1));  // the level segment
    for (int x = column; x < column + 3; ++x) {
      EXPECT_EQ(w.pixel(x, c.phaseRow), kRed) << x;
      EXPECT_EQ(w.pixel(x, c.amplitudeRow), kWhite) << x;
    }
    EXPECT_NE(w.pixel(column + 1, c.phaseRow - 1), kRed);
    EXPECT_NE(w.pixel(column + 1, c.amplitudeRow + 1), kWhite);
  }
  // A non-finite current is kept as 0, never as a NaN text.
  w.mouseOverImage(3 * 10 + 1, 10);
  EXPECT_EQ(w.textOf(id::Amp), local(L"0.00000fA"));
  EXPECT_EQ(w.textOf(id::Ang), local(L"0.0\u00B0"));
}

// Tests the bands with the zero line at the top and at the bottom of the screen.
TEST(PlotTest, ZeroLineAtTheEdges) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.setKnob(id::V50A1, 100);  // Ipos1 0: amplitudes sit on row 0
  w.plot({{1.0f, 0.0f}, {1.0f, 0.0f}});
  EXPECT_EQ(w.pixel(4, 0), kWhite);
  EXPECT_EQ(w.pixel(4, 75), kRed);
  w.setKnob(id::V50A1, 5);  // Ipos1 300: the phase row 375 is clamped onto row 300
  w.plot({{1.0f, 0.0f}, {1.0f, 0.0f}});
  EXPECT_EQ(w.pixel(10, 300), kRed);
  EXPECT_EQ(w.pixel(10, 294), kWhite);
}

// Tests the logarithmic display: within one division linear, then a division per decade.
TEST(PlotTest, LogarithmicAmplitudes) {
  const std::pair<float, int> cases[] = {{5.0f, 120}, {50.0f, 90}, {500.0f, 60}, {2.5f, 135}};
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.clickCheckBox(id::log1);
  std::vector<std::pair<float, float>> points;
  for (const auto& [amps, row] : cases) {
    points.emplace_back(amps, 0.0f);
    points.emplace_back(amps, 0.0f);
  }
  w.plot(points);
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(w.pixel(static_cast<int>(6 * k + 4), cases[k].second), kWhite) << cases[k].first;
  }
  // The record keeps the true amplitude.
  w.mouseOverImage(3 * 3 + 1, 0);
  EXPECT_EQ(w.textOf(id::Amp), local(L"50.000 A"));
}

// Tests that on the most sensitive range (".01f": knob 85 with the divider, 1e-17 A per
// division) an amplitude whose row does not fit 32 bits is drawn on the top edge, not on
// the zero line, and that the phase trace keeps its rows. 7e-10 A is about where
// 150 − r·30/1e-17 leaves 32 bits.
TEST(PlotTest, AmplitudesBeyondThirtyTwoBitsSitOnTheTopEdge) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.setKnob(id::CurRotaV1, 85);
  w.click(id::DivW);
  ASSERT_EQ(w.textOf(id::Volts1), L".01f");
  const float currents[] = {1e-9f, 1e-3f, 5.0f};
  std::vector<std::pair<float, float>> points;
  for (float a : currents) {
    points.emplace_back(a, 0.0f);
    points.emplace_back(a, 0.0f);
  }
  w.plot(points);
  for (size_t k = 0; k < std::size(currents); ++k) {
    SCOPED_TRACE(currents[k]);
    const int column = static_cast<int>(6 * k + 4);  // the level segment of case k
    EXPECT_EQ(w.pixel(column, 0), kWhite);
    EXPECT_NE(w.pixel(column, 150), kWhite);
    EXPECT_EQ(w.pixel(column, 225), kRed);  // phase 0, as on every range
  }
}

// A sweep of 120 points: point i carries (i + 1) mA at phase 0, and every 10th point
// −(i + 1) mA (phase 180).
std::vector<std::pair<float, float>> sweep() {
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < 120; ++i) {
    const float a = 0.001f * static_cast<float>(i + 1);
    points.emplace_back(i % 10 == 9 ? -a : a, 0.0f);
  }
  return points;
}

// Tests the read-out before any sweep, and that positions right of the last point change
// nothing even after a sweep.
TEST(ReadOutTest, FreshWindowAndBeyondTheLastPoint) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.mouseOverImage(1, 100);
  EXPECT_EQ(w.textOf(id::Amp), local(L"0.00000fA"));
  EXPECT_EQ(w.textOf(id::Fre), local(L"0.000 hz"));
  EXPECT_EQ(w.textOf(id::Ang), local(L"0.0°"));
  w.plot(sweep());
  for (int x = 360; x <= 370; ++x) {
    w.mouseOverImage(x, 100);
    EXPECT_EQ(w.textOf(id::Amp), local(L"0.00000fA")) << x;
    EXPECT_EQ(w.textOf(id::Fre), local(L"0.000 hz")) << x;
  }
}

struct ReadOutCase {
  int point;
  const wchar_t* amp;
  const wchar_t* fre;  // range position 1, logarithmic
  const wchar_t* ang;
};

// Tests the labels read back at X = 3·i + 1 after a sweep.
TEST(ReadOutTest, SweepPointsReadBack) {
  const ReadOutCase cases[] = {
      {0, L"1.000mA", L"1.000 hz", L"0.0°"},
      {1, L"2.000mA", L"1.059 hz", L"0.0°"},        // 10^0.025
      {9, L"-10.000mA", L"1.679 hz", L"180.0°"},    // 10^0.225; the amplitude is the magnitude
      {59, L"-60.000mA", L"29.854 hz", L"180.0°"},  // 10^1.475
      {119, L"-120.000mA", L"944.061 hz", L"180.0°"},
  };
  FreqWindow w(kEnglish, Formatter::Stand_in);
  w.plot(sweep());
  for (const ReadOutCase& c : cases) {
    SCOPED_TRACE(c.point);
    w.mouseOverImage(3 * c.point + 1, 200);
    // The magnitude carries no sign.
    std::wstring amp = c.amp;
    if (amp[0] == L'-') amp.erase(0, 1);
    EXPECT_EQ(w.textOf(id::Amp), local(amp));
    EXPECT_EQ(w.textOf(id::Fre), local(c.fre));
    EXPECT_EQ(w.textOf(id::Ang), local(c.ang));
  }
}

struct FrequencyCase {
  int range;
  bool linear;
  int point;
  const wchar_t* fre;
};

// Tests that the frequency of each point follows the range knob and the linear switch.
TEST(ReadOutTest, FrequenciesFollowRangeAndSwitch) {
  const FrequencyCase cases[] = {
      {1, true, 1, L"9.325 hz"},      {1, false, 119, L"944.061 hz"},
      {3, false, 119, L"841.395Mhz"},  // 10^8.925
      {5, false, 119, L"749.894Thz"}, {5, true, 119, L"991.667Thz"},
  };
  for (const FrequencyCase& c : cases) {
    SCOPED_TRACE(c.fre);
    FreqWindow w(kEnglish, Formatter::Stand_in);
    w.setKnob(id::BoutOperat, c.range);
    if (c.linear) w.clickCheckBox(id::Lineaire);
    w.plot(sweep());
    w.mouseOverImage(3 * c.point + 2, 0);
    EXPECT_EQ(w.textOf(id::Fre), local(c.fre));
  }
}

// Tests that screenshots of a fresh window and of one after a sweep can be written; the
// pictures are for looking at.
TEST(ScreenshotTest, FreshAndAfterASweep) {
  FreqWindow w(kEnglish, Formatter::Stand_in);
  EXPECT_TRUE(screenshot(w.form(), L"freqmeter_fresh.png"));
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < 120; ++i) {  // a band-pass: rising, resonance at point 60, falling
    const double f = std::pow(10.0, i * 3 / 120.0), f0 = 31.6, q = 2.0;
    const double x = q * (f / f0 - f0 / f);
    const double re = 4.0 / (1 + x * x), im = -4.0 * x / (1 + x * x);
    points.emplace_back(static_cast<float>(re), static_cast<float>(im));
  }
  w.plot(points);
  w.mouseOverImage(3 * 60 + 1, 100);
  EXPECT_EQ(w.textOf(id::Amp), local(L"4.000 A"));  // the resonance
  EXPECT_TRUE(screenshot(w.form(), L"freqmeter_sweep.png"));
}

}  // namespace
}  // namespace kvtest
