// Tests of the time-domain meter's point and time-base messages against the real window:
// a thread plays the engine (time and time base in the record, 0x401, then 0x400 with the
// current's bit pattern) and the screen is read back pixel by pixel. One window serves the
// whole suite; every test starts from a cleared screen on a time base of its own.
#include "TraceSupport.h"

#include <cstdio>
#include <memory>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

namespace tmtest {
namespace {

class Trace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    arrays_ = std::make_unique<HostArrays>();
    meter_ = openOnTimeBase(*arrays_, 1e-3);
  }
  static void TearDownTestSuite() {
    if (meter_) closeMeter(meter_);
    closeAllMeters();
    arrays_.reset();
  }
  void SetUp() override {
    ASSERT_NE(meter_, nullptr);
    kv::TVarDll& r = rec();
    r.Ipos1 = 150;
    r.Dy1 = 5.0;  // range 0: 5 A per division
    setChecked(id::log1, false);
    setChecked(id::TypeAffi, false);
    restartTimeBase(*arrays_, meter_, 1e-3);
  }
  kv::TVarDll& rec() { return recordOf(meter_); }
  Engine engine() { return Engine{meter_, rec()}; }
  void setChecked(int checkBox, bool on) {
    HWND h = control(meter_, checkBox);
    if ((SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) != on) toggle(h);
  }
  // Points at columns from..to (inclusive), each with current(column).
  void sweep(int from, int to, const std::function<float(int)>& current) {
    asEngine([&] {
      Engine e = engine();
      for (int c = from; c <= to; ++c) {
        e.followUp();
        e.pointAt(c, current(c));
      }
    });
  }

  static std::unique_ptr<HostArrays> arrays_;
  static HWND meter_;
};
std::unique_ptr<HostArrays> Trace::arrays_;
HWND Trace::meter_ = nullptr;

// Tests that a run's first point is joined to (0, 150) whatever the zero line: the line
// from (0, 150) up to (1, 60) covers each of the 90 rows 150 … 61 once, and its end point
// is not drawn.
TEST_F(Trace, FirstPointStartsAtTheScreenCentre) {
  rec().Ipos1 = 60;
  sweep(1, 1, [](int) { return 0.0f; });
  const Screen s = screenOf(meter_);
  EXPECT_TRUE(s.white(0, 150));
  EXPECT_FALSE(s.white(1, 60));
  int covered = 0;
  for (int y = 61; y <= 150; ++y) covered += (s.white(0, y) || s.white(1, y)) ? 1 : 0;
  EXPECT_EQ(covered, 90);
  EXPECT_EQ(s.whiteCount(), 90);
  EXPECT_EQ(rec().MesVI[1], 60);
}

// Tests the row of a current, with clamping at the screen's edges: a level trace across
// columns 1 … 20 lies on the expected row.
TEST_F(Trace, RowOfACurrentIsClampedToTheScreen) {
  const struct {
    const char* name;
    int Ipos1;
    float current;
    int row;
  } cases[] = {
      {"zero on the axis", 150, 0.0f, 150},
      {"two divisions up", 150, 10.0f, 90},         // 150 − 10·30/5
      {"half a division down", 150, -2.5f, 165},
      {"zero line at the bottom", 300, -1.0f, 300},  // 306 is below the screen
      {"overflow up", 150, 1e6f, 0},
      {"overflow down", 150, -1e6f, 300},
      {"infinite current", 150, INFINITY, 0},       // −300·sign, then clamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restartTimeBase(*arrays_, meter_, 1e-3);
    rec().Ipos1 = c.Ipos1;
    sweep(1, 20, [&](int) { return c.current; });
    const Screen s = screenOf(meter_);
    for (int x : {5, 10, 18}) EXPECT_TRUE(s.white(x, c.row)) << "column " << x;
    EXPECT_EQ(rec().MesVI[10], c.row);
    if (c.row != 150) {
      EXPECT_EQ(s.rgb(10, 150), kGreen);  // the axis is untouched
    }
  }
}

// Tests the logarithmic display with 1 A per division: 100 A three divisions above the zero
// line, 0.5 A half a division, −10 A two divisions below; the read-out keeps the true value.
TEST_F(Trace, LogarithmicDisplay) {
  setChecked(id::log1, true);
  rec().Dy1 = 1.0;
  const struct {
    float current;
    float shown;
    int row;
    const wchar_t* readout;  // leading digits of Edit1
  } cases[] = {
      {100.0f, 3.0f, 60, L"100"},
      {0.5f, 0.5f, 135, L"500"},
      {-10.0f, -2.0f, 210, L"-010"},
  };
  for (const auto& c : cases) {
    restartTimeBase(*arrays_, meter_, 1e-3);
    sweep(1, 10, [&](int) { return c.current; });
    EXPECT_EQ(rec().r1, c.shown) << c.current;
    EXPECT_EQ(rec().MesVI[5], c.row) << c.current;
    EXPECT_TRUE(screenOf(meter_).white(5, c.row)) << c.current;
    EXPECT_EQ(textOf(control(meter_, id::Edit1)).rfind(c.readout, 0), 0u) << c.current;
  }
}

// Tests the cyclic display: after a full sweep at row 100, a point at column 305 redraws
// the screen with the new point as a single black pixel at column 5 (on the green axis
// row) and the segment ending in column 5 left out; the next point clears that mark.
TEST_F(Trace, CyclicDisplayRestartsAtTheLeft) {
  setChecked(id::TypeAffi, true);
  sweep(1, 299, [](int) { return 5.0f * 50 / 30; });  // row 100
  Screen s = screenOf(meter_);
  ASSERT_TRUE(s.white(4, 100));
  sweep(305, 305, [](int) { return 0.0f; });
  s = screenOf(meter_);
  EXPECT_EQ(s.rgb(5, 150), kBlack);
  EXPECT_EQ(s.rgb(4, 150), kGreen);
  EXPECT_EQ(s.rgb(6, 150), kGreen);
  EXPECT_FALSE(s.white(4, 100));  // the gap at the write position
  for (int x : {3, 5, 6, 150, 298}) EXPECT_TRUE(s.white(x, 100)) << x;
  EXPECT_FALSE(s.white(299, 100));  // the redraw ends with the segment into column 299
  EXPECT_EQ(rec().MesVI[5], 150);

  sweep(306, 306, [](int) { return 0.0f; });
  s = screenOf(meter_);
  EXPECT_EQ(s.rgb(6, 150), kBlack);
  EXPECT_NE(s.rgb(5, 150), kBlack);  // the screen was reloaded
  EXPECT_FALSE(s.white(5, 100));     // the segment from (4, 100) into column 5 goes to row 150
}

// Tests the scrolling display: once the screen is full, a point at column 360 moves the
// whole trace one column to the left and joins the new point at column 359.
TEST_F(Trace, ScrollingDisplayShiftsByOneColumn) {
  auto wave = [](int c) { return static_cast<float>(12.0 * std::sin(c / 17.0)); };
  sweep(1, 359, wave);
  const Screen before = screenOf(meter_);
  const std::vector<int32_t> rowsBefore(rec().MesVI, rec().MesVI + 360);
  sweep(360, 360, [](int) { return -20.0f; });
  const Screen after = screenOf(meter_);
  for (int c = 0; c < 359; ++c) ASSERT_EQ(rec().MesVI[c], rowsBefore[c + 1]) << c;
  EXPECT_EQ(rec().MesVI[359], 270);
  int differing = 0;
  for (int x = 1; x <= 356; ++x)
    for (int y = 0; y <= 300; ++y) differing += after.white(x, y) != before.white(x + 1, y);
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(after.white(358, rowsBefore[359]));  // the pen ran on into the new point
}

// Tests that a change of the external time base during a run clears the screen at the next
// follow-up, takes the new time per division and resets the trace memory to the axis row.
TEST_F(Trace, TimeBaseChangeClearsTheScreen) {
  sweep(1, 100, [](int) { return 7.0f; });
  ASSERT_GT(screenOf(meter_).whiteCount(), 90);
  arrays_->parms[kv::param::ExternalTimeBase] = 2e-3;
  asEngine([&] { engine().followUp(); });
  EXPECT_EQ(rec().Dt, 2e-3);
  EXPECT_EQ(screenOf(meter_).whiteCount(), 0);
  for (int c : {0, 50, 100, 359}) EXPECT_EQ(rec().MesVI[c], 150);
  // The run goes on in the column its time gives on the new scale.
  asEngine([&] { engine().point(150 * 1e-3 / 30, 5.0f); });  // column 75 of 2 ms/div
  EXPECT_EQ(rec().MesVI[75], 120);
  EXPECT_EQ(rec().MesVI[74], 150);
}

// Tests that the window handles a click posted before a point while it handles that point
// (the engine is still waiting in its send).
TEST_F(Trace, ClicksAreHandledWhilePointsArrive) {
  HWND box = control(meter_, id::TypeAffi);
  ASSERT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  PostMessageW(box, BM_CLICK, 0, 0);
  // Sent on the window's own thread: nothing but the handler can serve the posted click.
  Engine{meter_, rec()}.pointAt(1, 0.0f);
  EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// A sine fed as points, scrolled a third of a screen on: the screenshot shows the trace
// moving on as a bench instrument's would (screens/trace_sine.png beside the suite).
TEST_F(Trace, SineScreenshot) {
  auto sine = [](int c) { return static_cast<float>(10.0 * std::sin(c * 2 * 3.14159265 / 120)); };
  sweep(1, 470, sine);
  const Screen s = screenOf(meter_);
  ASSERT_FALSE(s.px.empty());
  // 111 shifts: column c shows the point of column c + 111.
  for (int c = 0; c < 360; ++c)
    ASSERT_EQ(rec().MesVI[c], static_cast<int>(std::nearbyint(150 - sine(c + 111) * 30 / 5.0))) << c;
  std::vector<uint8_t> rgb;
  for (uint32_t p : s.px) {
    rgb.push_back((p >> 16) & 0xFF);
    rgb.push_back((p >> 8) & 0xFF);
    rgb.push_back(p & 0xFF);
  }
  CreateDirectoryW(L"screens", nullptr);
  EXPECT_NE(stbi_write_png("screens/trace_sine.png", s.width, s.height, 3, rgb.data(), s.width * 3), 0);
}

}  // namespace
}  // namespace tmtest
