// Tests of the frequency-response meter's screen tools against the real window: the sweep
// engine's points sent from a thread as in the frequency suite, clicks and commands from
// the suite, the clipboard and the screen as shown read back.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "FreqHarness.h"
#include "ScreenSupport.h"
#include "freqmeter/core/Plot.h"

namespace kvtest {
namespace {

using namespace screentest;
namespace fid = kv::ui::tfmesure;

// A sweep of 120 points: amplitude(i) in amperes at phase(i) degrees.
std::vector<std::pair<float, float>> sweepOf(double (*amplitude)(int), double (*phaseDeg)(int)) {
  std::vector<std::pair<float, float>> v;
  for (int i = 0; i < kv::kPlotPoints; ++i) {
    const double a = amplitude(i), p = phaseDeg(i) * 3.14159265358979323846 / 180.0;
    v.emplace_back(static_cast<float>(a * std::cos(p)), static_cast<float>(a * std::sin(p)));
  }
  return v;
}

class FreqScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    w_ = std::make_unique<FreqWindow>(9, Formatter::Stand_in);
    ASSERT_TRUE(w_->open());
    image_ = w_->control(fid::Image1);
    emptyClipboard();
  }
  void TearDown() override { w_.reset(); }
  HWND form() const { return w_->form(); }
  // Power on and off: the lone meter's circuit is refused and the sweep restarts at i1 = 0.
  void newSweep() {
    w_->click(fid::AM);
    for (int i = 0; i < 2000 && w_->down(fid::AM); ++i) {
      pump();
      Sleep(1);
    }
    if (w_->down(fid::AM)) w_->click(fid::AM);
  }
  std::unique_ptr<FreqWindow> w_;
  HWND image_ = nullptr;
};

// Tests that a right click on the caption opens the window's system menu, not the
// screen's.
TEST_F(FreqScreen, CaptionOpensTheSystemMenu) {
  const std::vector<UINT> items = captionMenu(form());
  EXPECT_NE(std::find(items.begin(), items.end(), static_cast<UINT>(SC_CLOSE)), items.end());
  EXPECT_EQ(std::find(items.begin(), items.end(), kv::ui::kCmdCopyData), items.end());
}

TEST_F(FreqScreen, UnusedToolsLeaveThePictureAsDrawnAndTheReadOutAsSpecified) {
  w_->plot(sweepOf([](int i) { return 0.01 * i; }, [](int) { return 0.0; }));
  w_->mouseOverImage(31, 100);
  EXPECT_EQ(w_->textOf(fid::Amp), L"100.000mA");  // the specified read-out of point 10
  EXPECT_EQ(tipText(form()), L"");                // and no tooltip without markers
  EXPECT_TRUE(pixelsOf(image_, Copy::Shown) == pixelsOf(image_, Copy::Drawn));
}

// Tests Copy data: the 120 points of the sweep, freq_hz,amplitude_A,phase_deg in full
// precision, the frequencies those of the range in force, and each point's group delay.
TEST_F(FreqScreen, CopyDataGivesTheSweep) {
  const auto points = sweepOf([](int i) { return 0.001 * (i + 1); }, [](int i) { return -1.5 * i; });
  w_->plot(points);
  ASSERT_TRUE(command(form(), kv::ui::kCmdCopyData));
  const auto clip = clipboardText();
  ASSERT_TRUE(clip);
  const auto rows = csvRows(narrow(*clip));
  ASSERT_EQ(rows.size(), 121u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"freq_hz", "amplitude_A", "phase_deg", "group_delay_s"}));
  for (int i = 0; i < kv::kPlotPoints; ++i) {
    const auto& r = rows[static_cast<size_t>(i) + 1];
    ASSERT_EQ(r.size(), 4u);
    const double re = points[i].first, im = points[i].second;
    EXPECT_EQ(std::strtof(r[0].c_str(), nullptr), static_cast<float>(kv::pointFrequency(i, kv::FrequencyAxis::Logarithmic, 1000.0, 3)));
    EXPECT_EQ(std::strtof(r[1].c_str(), nullptr), static_cast<float>(std::sqrt(re * re + im * im)));
    EXPECT_NEAR(std::strtod(r[2].c_str(), nullptr), -1.5 * i, 1e-3);
    // −1.5° a point over ln ω steps of ln(10)·3/120: −dφ/dω = 1.5·(π/180)/(Δln f · ω).
    const double w = 2 * 3.14159265358979 * kv::pointFrequency(i, kv::FrequencyAxis::Logarithmic, 1000.0, 3);
    EXPECT_NEAR(std::strtod(r[3].c_str(), nullptr), 1.5 * 3.14159265358979 / 180 / (std::log(10.0) * 3 / 120) / w,
                2e-3 / w) << i;
  }
}

// Tests markers on the response: lines in the middle of their points' columns, their values
// and differences in the tooltip, and a new sweep clearing them.
TEST_F(FreqScreen, MarkersNamePointsAndANewSweepClearsThem) {
  w_->plot(sweepOf([](int i) { return 0.01 * i; }, [](int) { return 45.0; }));
  clickAt(image_, 31, 50);                  // point 10
  clickAt(image_, 301, 60, /*shift=*/true);  // point 100
  const Pixels p = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(p.at(31, 5), kMagenta);
  EXPECT_EQ(p.at(301, 295), kMagenta);
  EXPECT_EQ(p.count(kMagenta), 2 * 301);
  mouseAt(image_, 200, 100);
  const std::wstring tip = tipText(form());
  EXPECT_NE(tip.find(L"A: f = "), std::wstring::npos) << narrow(tip);
  EXPECT_NE(tip.find(L"\u0394I = 900.000mA"), std::wstring::npos) << narrow(tip);
  EXPECT_NE(tip.find(L"\u0394f = "), std::wstring::npos);
  EXPECT_EQ(visibleTooltips(form()), 1);

  const double f = kv::pointFrequency(20, kv::FrequencyAxis::Logarithmic, 1000.0, 3) * 1.01;
  ASSERT_TRUE(SendMessageW(form(), kv::ui::kMeterScreenCommand, kv::ui::kCmdMarkerA, reinterpret_cast<LPARAM>(&f)));
  EXPECT_EQ(pixelsOf(image_, Copy::Shown).at(61, 150), kMagenta);  // point 20's middle column

  newSweep();
  w_->plot({{0.5f, 0.0f}});
  EXPECT_EQ(pixelsOf(image_, Copy::Shown).count(kMagenta), 0);
  mouseAt(image_, 1, 100);
  EXPECT_EQ(tipText(form()), L"");
}

// Tests the held response: both traces dim under the live ones, across a new sweep, moving
// with the zero line.
TEST_F(FreqScreen, ReferenceResponseUnderTheLiveTraces) {
  w_->plot(sweepOf([](int) { return 5.0; }, [](int) { return 0.0; }));  // amplitude row 120, phase row 225
  ASSERT_TRUE(command(form(), kv::ui::kCmdHoldReference));
  newSweep();
  w_->plot(sweepOf([](int) { return 2.5; }, [](int) { return 45.0; }));  // rows 135 and 206
  const Pixels shown = pixelsOf(image_, Copy::Shown), drawn = pixelsOf(image_, Copy::Drawn);
  EXPECT_EQ(shown.at(100, 120), kTeal);
  EXPECT_EQ(shown.at(100, 225), kMaroon);
  EXPECT_EQ(shown.at(100, 135), kWhite);
  EXPECT_EQ(shown.at(100, 206), 0xFF0000u);
  for (int y = 0; y <= 300; ++y)
    for (int x = 0; x < 360; ++x)
      if (drawn.at(x, y) == kWhite || drawn.at(x, y) == 0xFF0000u) {
        ASSERT_EQ(shown.at(x, y), drawn.at(x, y)) << x << "," << y;
      }

  w_->setKnob(fid::V50A1, 70);  // zero line on row 90: 5 A on row 60, phase 0 on row 165
  const Pixels moved = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(moved.at(100, 60), kTeal);
  EXPECT_EQ(moved.at(100, 165), kMaroon);
  ASSERT_TRUE(command(form(), kv::ui::kCmdClearReference));
  EXPECT_TRUE(pixelsOf(image_, Copy::Shown) == pixelsOf(image_, Copy::Drawn));
}

// Tests the response measurements: the peak and the −3 dB points of a resonance that lies
// on the screen.
TEST_F(FreqScreen, MeasurementsOfAResonance) {
  // A peak of 1 A at point 60 (10^1.5 Hz), falling by a factor 2 over 10 points each side.
  w_->plot(sweepOf([](int i) { return std::pow(0.5, std::abs(i - 60) / 10.0); }, [](int) { return 0.0; }));
  ASSERT_TRUE(command(form(), kv::ui::kCmdMeasurements));
  const std::wstring t = measureText(form());
  EXPECT_EQ(t.substr(0, t.find(L"\r\n")), L"Peak: 1.000 A") << narrow(t);
  EXPECT_NE(t.find(L"Peak frequency: 31.62 Hz"), std::wstring::npos) << narrow(t);
  // −3 dB is half the fall of a factor 2: 5 points from the peak, 10^(55/40) and 10^(65/40).
  EXPECT_NE(t.find(L"\u22123 dB low: 23.71 Hz"), std::wstring::npos) << narrow(t);
  EXPECT_NE(t.find(L"\u22123 dB high: 42.17 Hz"), std::wstring::npos) << narrow(t);
  EXPECT_EQ(ownedWindows(form()).size(), 1u);
  ASSERT_TRUE(command(form(), kv::ui::kCmdCopyPicture));
  EXPECT_TRUE(clipboardPicture() == pixelsOf(image_, Copy::Shown));
}

// Tests Auto range on the response: the range knob (and the divider) turned to the finest
// range that holds the peak; the zero line, above the phase band, stays.
TEST_F(FreqScreen, AutoRangeTurnsTheRangeKnob) {
  EXPECT_FALSE(command(form(), kv::ui::kCmdAutoRange));  // no sweep yet
  // A peak of 2.4 mA: .5mA a division (4.8 divisions; .1mA would need 24).
  w_->plot(sweepOf([](int i) { return 2.4e-3 * std::pow(0.5, std::abs(i - 60) / 10.0); }, [](int) { return 0.0; }));
  ASSERT_TRUE(command(form(), kv::ui::kCmdAutoRange));
  EXPECT_EQ(w_->knob(fid::CurRotaV1), 40);
  EXPECT_EQ(w_->textOf(fid::Volts1), L".5mA");
  EXPECT_FALSE(w_->down(fid::DivW));
  EXPECT_EQ(w_->knob(fid::V50A1), 50);
  // 2 pA: the divider (.5pA a division, 4 divisions).
  newSweep();
  w_->plot(sweepOf([](int i) { return i == 30 ? 2e-12 : 1e-13; }, [](int) { return 0.0; }));
  ASSERT_TRUE(command(form(), kv::ui::kCmdAutoRange));
  EXPECT_TRUE(w_->down(fid::DivW));
  EXPECT_EQ(w_->knob(fid::CurRotaV1), 40);
  EXPECT_EQ(w_->textOf(fid::Volts1), L".5pA");
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

// Tests the response plot's scale labels: shown only in the overlay, the zero line's "0A"
// at the left edge, the decades along the bottom, gone again when switched off.
TEST_F(FreqScreen, ScaleLabelsInTheOverlayOnly) {
  w_->plot(sweepOf([](int) { return 0.0; }, [](int) { return 0.0; }));
  const Pixels drawn = pixelsOf(image_, Copy::Drawn);
  ASSERT_TRUE(command(form(), kv::ui::kCmdLabels));
  const Pixels shown = pixelsOf(image_, Copy::Shown);
  EXPECT_TRUE(pixelsOf(image_, Copy::Drawn) == drawn);
  EXPECT_GT(shown.count(0xFFFF00), 200);
  EXPECT_EQ(shown.at(3, 141), 0xFFFF00u);  // the top of the "0" of "0A" above the zero line
  EXPECT_EQ(shown.at(3, 291), 0xFFFF00u);  // the top of the "1" of "1hz" at the bottom left
  ASSERT_TRUE(command(form(), kv::ui::kCmdLabels));
  EXPECT_TRUE(pixelsOf(image_, Copy::Shown) == pixelsOf(image_, Copy::Drawn));
}

}  // namespace
}  // namespace kvtest
