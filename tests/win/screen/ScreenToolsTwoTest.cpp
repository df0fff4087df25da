// Tests of the time meter's trigger, spectrum and scale labels, and of the right-to-left
// measurements window, against the real window: a thread plays the engine as in the trace
// suite and the suite runs the commands by their identifiers.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/support/Pump.h"
#include "ScreenSupport.h"
#include "timemeter/core/Recording.h"
#include "TraceSupport.h"

#include <stb_image_write.h>  // defined in the frequency harness the suite links

namespace tmtest {
namespace {

using namespace screentest;
namespace ui = kv::ui;

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kOrange = 0xFF8000, kYellow = 0xFFFF00;

class ScreenToolsTwo : public ::testing::Test {
 protected:
  void SetUp() override {
    arrays_ = std::make_unique<HostArrays>();
    meter_ = openOnTimeBase(*arrays_, 1e-3);
    ASSERT_NE(meter_, nullptr);
    image_ = control(meter_, id::Image1);
    rec().Ipos1 = 150;
    rec().Dy1 = 1.0;
  }
  void TearDown() override {
    closeAllMeters();
    arrays_.reset();
  }
  kv::TVarDll& rec() { return recordOf(meter_); }
  static void run(HWND meter, int from, int to, const std::function<float(int)>& current) {
    asEngine([&] {
      Engine e{meter, recordOf(meter)};
      for (int c = from; c <= to; ++c) {
        e.followUp();
        e.pointAt(c, current(c));
      }
    });
  }
  void run(int from, int to, const std::function<float(int)>& current) { run(meter_, from, to, current); }
  void cyclic(HWND meter) { SendMessageW(control(meter, id::TypeAffi), BM_CLICK, 0, 0); }
  bool command(unsigned cmd, LPARAM arg = 0) { return SendMessageW(meter_, ui::kMeterScreenCommand, cmd, arg) == 1; }
  std::wstring screenText(WPARAM which) {
    return reinterpret_cast<const wchar_t*>(SendMessageW(meter_, ui::kMeterScreenText, which, 0));
  }
  // The screen area (columns 0–359, rows 0–300) of a pixel copy.
  static std::vector<uint32_t> screenArea(const Pixels& p) {
    std::vector<uint32_t> out;
    for (int y = 0; y <= 300; ++y)
      for (int x = 0; x < 360; ++x) out.push_back(p.at(x, y));
    return out;
  }

  std::unique_ptr<HostArrays> arrays_;
  HWND meter_ = nullptr;
  HWND image_ = nullptr;
};

// A sine of 2 A with a period of 70 columns: 300 columns are no whole number of periods,
// so the cyclic display's own sweep drifts against it.
float sine70(int c) { return static_cast<float>(2.0 * std::sin(2 * kPi * c / 70.0)); }

// Tests that a triggered sweep stands still: the overlay shows the same pixels after three
// different numbers of sweeps, while the meter's own cyclic display underneath moves on; its
// picture and MesVI are exactly those of a meter without a trigger.
TEST_F(ScreenToolsTwo, TriggeredSweepStandsStill) {
  cyclic(meter_);
  const double level = 0.5;
  ASSERT_TRUE(command(ui::kCmdTriggerRising));
  ASSERT_TRUE(command(ui::kCmdTriggerNormal));
  ASSERT_TRUE(command(ui::kCmdTriggerLevel, reinterpret_cast<LPARAM>(&level)));
  std::vector<std::vector<uint32_t>> shown, drawn;
  int last = 0;
  for (int upTo : {1000, 1433, 2017}) {
    run(last + 1, upTo, sine70);
    last = upTo;
    shown.push_back(screenArea(pixelsOf(image_, Copy::Shown)));
    drawn.push_back(screenArea(pixelsOf(image_, Copy::Drawn)));
  }
  EXPECT_TRUE(shown[0] == shown[1]);
  EXPECT_TRUE(shown[1] == shown[2]);
  EXPECT_FALSE(drawn[0] == drawn[1]);  // the meter's own sweep goes on as it does
  // The sweep starts at the crossing: column 0 on the level's row, rising.
  const Pixels p = pixelsOf(image_, Copy::Shown);
  const int levelRow = 150 - static_cast<int>(std::lround(level * 30));
  EXPECT_EQ(p.at(350, levelRow), kOrange);  // the level's tab
  EXPECT_EQ(p.at(0, levelRow), kOrange);    // the dotted line
  int firstWhite = -1;
  for (int y = 0; y <= 300 && firstWhite < 0; ++y)
    if (p.at(0, y) == kWhite) firstWhite = y;
  EXPECT_NEAR(firstWhite, levelRow, 3);
  // A click marks the sweep's point there, drawn in the sweep's column.
  clickAt(image_, 40, 100);
  const Pixels marked = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(marked.at(40, 5), kMagenta);
  EXPECT_EQ(marked.at(40, 295), kMagenta);
  EXPECT_NE(screenText(2), L"");  // its reading
  run(2018, 2158, sine70);  // two periods more: the marker stays in its column on the still trace
  EXPECT_TRUE(pixelsOf(image_, Copy::Shown) == marked);
  clickAt(image_, 40, 100);  // the second click clears it
  // The tooltip names the sweep's point under the pointer: at column 0 the crossing's.
  mouseAt(image_, 0, 100);
  const std::wstring tip = tipText(meter_);
  EXPECT_NE(tip.find(L"I = 5"), std::wstring::npos) << narrow(tip);  // about 0.5 A, in mun's notation

  // The same points on a meter without a trigger: the same picture and trace memory.
  auto other = std::make_unique<HostArrays>();
  HWND plain = openOnTimeBase(*other, 1e-3);
  ASSERT_NE(plain, nullptr);
  recordOf(plain).Ipos1 = 150;
  recordOf(plain).Dy1 = 1.0;
  cyclic(plain);
  run(plain, 1, 2158, sine70);
  EXPECT_TRUE(screenArea(pixelsOf(control(plain, id::Image1), Copy::Drawn)) == screenArea(pixelsOf(image_, Copy::Drawn)));
  EXPECT_TRUE(std::equal(std::begin(recordOf(plain).MesVI), std::end(recordOf(plain).MesVI), std::begin(rec().MesVI)));
  const Pixels plainShown = pixelsOf(control(plain, id::Image1), Copy::Shown);
  EXPECT_TRUE(plainShown == pixelsOf(control(plain, id::Image1), Copy::Drawn));  // nothing used: as drawn
}

// Tests the trigger's level mark: a drag of its tab moves the level; a trigger on the
// scrolling display, or switched off, shows the picture as drawn.
TEST_F(ScreenToolsTwo, LevelDraggedAndTriggerOnlyOnTheCyclicDisplay) {
  ASSERT_TRUE(command(ui::kCmdTriggerRising));
  run(1, 400, sine70);
  EXPECT_TRUE(pixelsOf(image_, Copy::Shown) == pixelsOf(image_, Copy::Drawn));  // scrolling: no trigger
  cyclic(meter_);
  run(401, 1200, sine70);
  Pixels p = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(p.at(352, 150), kOrange);  // level 0 on the zero line
  SendMessageW(image_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(355, 150));
  SendMessageW(image_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(355, 120));
  SendMessageW(image_, WM_LBUTTONUP, 0, MAKELPARAM(355, 120));
  SendMessageW(image_, WM_MOUSEMOVE, 0, MAKELPARAM(355, 60));  // released: no drag
  p = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(p.at(352, 120), kOrange);  // 1 A: one division up
  EXPECT_NE(p.at(352, 150), kOrange);
  EXPECT_NE(p.at(352, 60), kOrange);
  EXPECT_EQ(screenText(2), L"");  // the drag set no marker
  ASSERT_TRUE(command(ui::kCmdTriggerOff));
  EXPECT_TRUE(pixelsOf(image_, Copy::Shown) == pixelsOf(image_, Copy::Drawn));
  ASSERT_TRUE(command(ui::kCmdTriggerLevel));  // from the menu: the middle of the screen's points
  const double bad = NAN;
  EXPECT_FALSE(command(ui::kCmdTriggerLevel, reinterpret_cast<LPARAM>(&bad)));
}

// Tests the scale labels: the zero line's "0A" at the left edge in the label font, the
// labels moving with the zero line, nothing of them in the picture as drawn.
TEST_F(ScreenToolsTwo, ScaleLabelsPixels) {
  run(1, 100, [](int c) { return -2.5f - 0.01f * static_cast<float>(c % 7); });  // rows 225–227: clear of the labels
  const Pixels drawn = pixelsOf(image_, Copy::Drawn);
  ASSERT_TRUE(command(ui::kCmdLabels));
  Pixels p = pixelsOf(image_, Copy::Shown);
  // "0" at (2, 141): its top row 0x0E lights columns 3–5, its side rows columns 2 and 6.
  EXPECT_EQ(p.at(2, 141), drawn.at(2, 141));
  EXPECT_EQ(p.at(3, 141), kYellow);
  EXPECT_EQ(p.at(5, 141), kYellow);
  EXPECT_EQ(p.at(2, 142), kYellow);
  EXPECT_EQ(p.at(6, 142), kYellow);
  EXPECT_GT(p.count(kYellow), 200);
  EXPECT_TRUE(pixelsOf(image_, Copy::Drawn) == drawn);
  // The zero line one division lower: the "0A" follows.
  rec().Ipos1 = 180;
  const Pixels moved = pixelsOf(image_, Copy::Shown);
  EXPECT_EQ(moved.at(3, 171), kYellow);
  ASSERT_TRUE(command(ui::kCmdLabels));
  EXPECT_TRUE(pixelsOf(image_, Copy::Shown) == pixelsOf(image_, Copy::Drawn));
}

// Tests the spectrum window: a sine of 250 mA at 1 kHz on the screen (30 columns a
// period at 1 ms a division) reads its frequency and amplitude; every setting command by
// its identifier; the CSV and the save; the whole recording without one.
TEST_F(ScreenToolsTwo, SpectrumOfAKnownSine) {
  run(1, 360, [](int c) { return static_cast<float>(0.25 * std::sin(2 * kPi * c / 30.0) + 0.1); });
  ASSERT_TRUE(command(ui::kCmdSpectrumFlatTop));
  HWND spectrum = FindWindowW(ui::kSpectrumClass, nullptr);
  ASSERT_NE(spectrum, nullptr);
  EXPECT_TRUE(IsWindowVisible(spectrum));
  EXPECT_EQ(GetWindow(spectrum, GW_OWNER), meter_);
  const std::wstring f = screenText(3);
  EXPECT_NE(f.find(dllText(9, 607) + L": 360\r\n"), std::wstring::npos) << narrow(f);
  EXPECT_NE(f.find(L"DC: 100.0"), std::wstring::npos) << narrow(f);
  const size_t peaks = f.find(L"Peaks:\r\n");
  ASSERT_NE(peaks, std::wstring::npos) << narrow(f);
  const std::wstring first = f.substr(peaks + 8, f.find(L"\r\n", peaks + 8) - peaks - 8);
  // 1 kHz (bins of 83 Hz), 250 mA (flat top), in four digits.
  EXPECT_EQ(first.substr(0, 19), L"1.000 kHz  250.0 mA") << narrow(first);
  const std::wstring csv = screenText(4);
  EXPECT_EQ(csv.rfind(L"freq_hz,amplitude_A,amplitude_dB\r\n", 0), 0u);
  for (unsigned c : {ui::kCmdSpectrumHann, ui::kCmdSpectrumRectangular, ui::kCmdSpectrumDb, ui::kCmdSpectrumAmperes,
                     ui::kCmdSpectrumLinearAxis, ui::kCmdSpectrumLogAxis, ui::kCmdSpectrumScreen, ui::kCmdSpectrum})
    EXPECT_TRUE(command(c)) << c;
  const std::wstring file = (std::filesystem::temp_directory_path() / "kv-spectrum.csv").wstring();
  ASSERT_TRUE(command(ui::kCmdSpectrumSave, reinterpret_cast<LPARAM>(file.c_str())));
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  EXPECT_EQ(saved, narrow(screenText(4)));
  std::filesystem::remove(file);
  // No recording was made: the window says so and has no CSV.
  ASSERT_TRUE(command(ui::kCmdSpectrumRecording));
  EXPECT_EQ(screenText(3), dllText(9, 654));
  EXPECT_EQ(screenText(4), L"");
  EXPECT_FALSE(command(ui::kCmdSpectrumSave, reinterpret_cast<LPARAM>(file.c_str())));
  SendMessageW(spectrum, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(spectrum));  // closing hides it: the menu shows it again
}

// Tests the spectrum of a whole recording, read and computed off the window's thread: a
// recording of two time bases (1 ms then 2 ms a division) of a 50 Hz sine of 3 mA,
// resampled onto the finer step; the window answers at once and has the figures later.
TEST_F(ScreenToolsTwo, SpectrumOfARecordingOfTwoTimeBases) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "kv-spectrum-two.Osc";
  {
    std::ofstream out(file, std::ios::binary);
    double t = 0;
    for (int k = 0; k < 6000; ++k) {
      const double Dt = k < 3000 ? 1e-3 : 2e-3;
      t += Dt / 30;
      const auto r = kv::encodeOscRecord({Dt, t, static_cast<float>(0.003 * std::sin(2 * kPi * 50 * t))});
      out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    }
  }
  const std::wstring path = file.wstring();
  ASSERT_TRUE(command(ui::kCmdSpectrumRecording, reinterpret_cast<LPARAM>(path.c_str())));
  std::wstring f;
  for (int i = 0; i < 400 && (f.empty() || f == dllText(9, 649)); ++i) {
    kvsupport::pumpRounds(5);
    f = screenText(3);
  }
  std::filesystem::remove(file);
  EXPECT_NE(f.find(dllText(9, 653) + L": 33.33 \u00B5s\r\n"), std::wstring::npos) << narrow(f);  // the finer step
  const size_t peaks = f.find(L"Peaks:\r\n");
  ASSERT_NE(peaks, std::wstring::npos) << narrow(f);
  EXPECT_EQ(f.substr(peaks + 8, 19), L"50.00 Hz  3.000 mA ") << narrow(f);
}

// Tests that fewer than eight points give the reason, not a spectrum.
TEST_F(ScreenToolsTwo, SpectrumRefusesTooFewPoints) {
  run(1, 5, [](int c) { return 0.1f * c; });
  ASSERT_TRUE(command(ui::kCmdSpectrum));
  EXPECT_EQ(screenText(3), dllText(9, 658));
  EXPECT_EQ(screenText(4), L"");
}

// What the display shows of window `h`, taken by its window rectangle (the client origin of
// a mirrored window is its right edge).
Pixels shotOf(HWND h) {
  RedrawWindow(GetAncestor(h, GA_ROOT), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  displayedPixels(h);  // lets wine hand the painting to the display
  RECT r;
  GetWindowRect(h, &r);
  Pixels p;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, p.width, p.height);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, p.width, p.height, screen, r.left, r.top, SRCCOPY);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = p.width;
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  p.px.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
  SelectObject(mem, old);
  GetDIBits(mem, bmp, 0, static_cast<UINT>(p.height), p.px.data(), &bi, DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return p;
}

// Tests the measurements window in Arabic and Hebrew: mirrored, read right to left, each
// line an embedding with its value isolated.
TEST(ScreenRightToLeft, MeasurementsWindowLines) {
  for (uint16_t lang : {1, 13, 9}) {
    SCOPED_TRACE(lang);
    auto arrays = std::make_unique<HostArrays>();
    HWND meter = openMeter(*arrays, lang);
    ASSERT_NE(meter, nullptr);
    restartTimeBase(*arrays, meter, 1e-3);
    asEngine([&] {
      Engine e{meter, recordOf(meter)};
      for (int c = 1; c <= 10; ++c) {
        e.followUp();
        e.pointAt(c, -0.001234f * c);
      }
    });
    ASSERT_EQ(SendMessageW(meter, ui::kMeterScreenCommand, ui::kCmdMeasurements, 0), 1);
    HWND info = nullptr;
    for (HWND h : ownedWindows(meter))
      if (GetWindowTextLengthW(h) > 0 && FindWindowExW(h, nullptr, L"STATIC", nullptr)) info = h;
    ASSERT_NE(info, nullptr);
    HWND lines = FindWindowExW(info, nullptr, L"STATIC", nullptr);
    const bool rtl = lang != 9;
    EXPECT_EQ((GetWindowLongW(info, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, rtl);
    EXPECT_EQ((GetWindowLongW(lines, GWL_EXSTYLE) & WS_EX_RTLREADING) != 0, rtl);
    const std::wstring t = textOf(lines);
    const std::wstring caption = dllText(lang, 608);  // Minimum: -12.34 mA
    const std::wstring line = caption + L": " + (rtl ? L"\u202A" : L"") + L"-12.34 mA" + (rtl ? L"\u202C" : L"");
    EXPECT_NE(t.find((rtl ? L"\u202B" : L"") + line + (rtl ? L"\u202C\r\n" : L"\r\n")), std::wstring::npos) << narrow(t);
    // On the screen: the lines start at the right edge in Arabic and Hebrew, at the left in
    // English. The picture is kept in the suite's folder (measurements-LANG.png) for a look.
    SetWindowPos(info, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);  // on the display, whatever its size
    Pixels shot = shotOf(lines);
    ASSERT_GT(shot.width, 20);
    std::vector<uint8_t> rgb;
    for (uint32_t v : shot.px) rgb.insert(rgb.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    stbi_write_png(("measurements-" + std::to_string(lang) + ".png").c_str(), shot.width, shot.height, 3, rgb.data(),
                   shot.width * 3);
    const uint32_t face = shot.at(shot.width / 2, shot.height - 1);
    int leftmost = shot.width, rightmost = -1;
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (shot.at(x, y) != face) leftmost = std::min(leftmost, x), rightmost = std::max(rightmost, x);
    ASSERT_GE(rightmost, 0);
    if (rtl) EXPECT_GT(rightmost, shot.width - 16) << rightmost << " of " << shot.width;
    else EXPECT_LT(leftmost, 16) << leftmost;
    closeAllMeters();
  }
}

}  // namespace
}  // namespace tmtest
