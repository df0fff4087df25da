// Tests of the frequency-response engine in Kavorel.dll as a host runs it: the sweep from
// the engine's thread into the window with the bench's real solver, a power-off in the
// middle of a sweep, and the missing solver functions of the sweep (errors 14 to 16), after
// which the window stays on and still closes.
#include <cmath>
#include <complex>
#include <memory>

#include "EngineHarness.h"
#include "ui/ControlIds.h"

namespace tengine {
namespace {

namespace fid = kv::ui::tfmesure;

// An RC series circuit driven by 1 V AC; the meter in series.
const char* kRc = "rc sweep\nV1 in 0 AC 1\nR1 in a 1k\nVINS1 a b 0\nC1 b 0 1u\n.end\n";

bool ended(HWND meter) {
  return !isDown(control(meter, fid::AM)) && freqPanel(meter, 0).rfind(L"End ", 0) == 0;
}

class SweepRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(circuit.error.empty()) << circuit.error;
    circuit.parms[kv::param::WindowKind] = 0.0;
    meter = circuit.open(0);
    ASSERT_NE(meter, nullptr);
    am = control(meter, fid::AM);
    turnTo(control(meter, fid::BoutOperat), 1);  // 1 Hz up to 10^2.975 Hz, logarithmic
    tap = std::make_unique<PointTap>(meter);
    host().clear();
    // How many points the window had handled when the end notice reached the host.
    host().onMessage = [this](const kvsupport::HostMessage& m) {
      if (m.message == 0x404 && m.l == 3 && m.text.find(L"End ") != std::wstring::npos) pointsAtEnd = tap->points.size();
    };
  }
  void TearDown() override {
    host().onMessage = nullptr;
    if (IsWindow(meter) && isDown(am)) click(am);
    settle(threadsSince(before));
    tap.reset();
    EXPECT_TRUE(pumpUntil([&] {
      if (IsWindow(meter)) SendMessageW(meter, WM_CLOSE, 0, 0);
      return !IsWindow(meter);
    })) << "the window closes";
  }
  void powerOn() {
    before = processThreads();
    click(am);
  }

  HostCircuit circuit{kRc, Solver::Bench};
  HWND meter = nullptr, am = nullptr;
  std::unique_ptr<PointTap> tap;
  size_t pointsAtEnd = 0;
  std::vector<DWORD> before;
};

// Tests a whole sweep with the bench solver: exactly 120 points, the 120th handled before
// the end notice, each the current of the series RC at its frequency (the solver's result
// through the meter's branch, real part in wParam, imaginary part in lParam).
TEST_F(SweepRun, OneHundredTwentyPointsThenTheEndNotice) {
  powerOn();
  ASSERT_TRUE(pumpUntil([&] { return ended(meter); }));
  ASSERT_TRUE(pumpUntil([&] { return pointsAtEnd != 0; }));
  EXPECT_EQ(pointsAtEnd, 120u);
  ASSERT_EQ(tap->points.size(), 120u);
  ASSERT_EQ(tap->imaginary.size(), 120u);
  const double pi = std::acos(-1.0);
  for (int k : {0, 40, 119}) {
    const double f = std::pow(10.0, k / 40.0);  // 10^(k·3/120)
    const std::complex<double> z(1000.0 + 0.01, -1.0 / (2 * pi * f * 1e-6));
    const std::complex<double> expected = 1.0 / z;
    const std::complex<double> got(tap->points[static_cast<size_t>(k)], tap->imaginary[static_cast<size_t>(k)]);
    EXPECT_NEAR(std::abs(got - expected) / std::abs(expected), 0.0, 1e-3) << "point " << k << " at " << f << " Hz";
  }
  EXPECT_TRUE(freqPanel(meter, 1).empty()) << "a good sweep leaves no reason";
}

// Tests a power-off in the middle of a sweep: the engine ends without more points once the
// window is off, and a new sweep runs to its end.
TEST_F(SweepRun, PowerOffMidSweep) {
  size_t atOff = 0;
  host().onMessage = nullptr;
  powerOn();
  ASSERT_TRUE(pumpUntil([&] { return tap->points.size() >= 30; }));
  click(am);
  atOff = tap->points.size();
  EXPECT_FALSE(isDown(am));
  settle(threadsSince(before));
  pumpRounds(10);
  EXPECT_LE(tap->points.size(), atOff + 1) << "at most the point being drawn";
  EXPECT_LT(tap->points.size(), 120u);

  tap->points.clear();
  powerOn();
  ASSERT_TRUE(pumpUntil([&] { return ended(meter); }));
  EXPECT_EQ(tap->points.size(), 120u);
}

struct MissingCase {
  const char* name;
  Solver variant;
  const wchar_t* text;
};

class SweepMissing : public SweepRun, public ::testing::WithParamInterface<MissingCase> {};

// Tests each missing solver function of the sweep: its text to the host with kind 0, no
// point, the window stays on (the start notice in panel 0) and then closes.
TEST_P(SweepMissing, TextAndTheWindowStaysOn) {
  const MissingCase& c = GetParam();
  circuit.useSolver(c.variant);
  host().onMessage = nullptr;
  powerOn();
  ASSERT_TRUE(pumpUntil([&] { return !host().texts(0).empty(); }));
  settle(threadsSince(before));
  EXPECT_EQ(host().texts(0), std::vector<std::wstring>{c.text});
  EXPECT_TRUE(isDown(am));
  EXPECT_NE(freqPanel(meter, 0).rfind(L"End ", 0), 0u) << "no end notice";
  EXPECT_TRUE(tap->points.empty());
  circuit.useSolver(Solver::Bench);
}

INSTANTIATE_TEST_SUITE_P(Functions, SweepMissing, ::testing::ValuesIn(std::vector<MissingCase>{
    {"CycMat", Solver::NoCycMat, L"0101;Kavorel.dll;CycMat=nil, error = 14"},
    {"MathLock", Solver::NoMathLock, L"0101;Kavorel.dll;MathLock=nil, error = 15"},
    {"CalCirLin", Solver::NoCalCirLin, L"0101;Kavorel.dll;CalCirLin=nil, error = 16"},
}), [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tengine
