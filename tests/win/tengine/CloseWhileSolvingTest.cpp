// Tests of a meter window that goes while its engine is inside a long solver call: the
// host may free its records as soon as the close (or the destruction) returns, so by then
// the engine's thread, which reads them in every solver call, must have ended.
#include "EngineHarness.h"
#include "ui/ControlIds.h"

namespace tengine {
namespace {

using tscript::Config;
using tscript::Fn;

// One scripted component in a loop with the meter.
const char* kLoop = "scripted loop\nR1 a 0 1k\nVINS1 a 0 0\n.end\n";

enum class Goes {
  ClosedAfterPowerOff,  // the user powers off, then closes at once
  DestroyedWhileOn,     // the host destroys the window without a close (its owner went)
};

struct GoneCase {
  const char* name;
  double windowKind;  // element 22 of the parameter vector: 1 time meter, 0 frequency meter
  int am;             // the power button's control id
  Fn slow;            // the solver call that takes its time
  Goes goes;
};

class CloseWhileSolving : public ::testing::TestWithParam<GoneCase> {};

TEST_P(CloseWhileSolving, EngineHasEndedWhenTheWindowHasGone) {
  const GoneCase& c = GetParam();
  HostCircuit circuit(kLoop, Solver::Scripted);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::WindowKind] = c.windowKind;
  circuit.parms[kv::param::ExternalTimeBase] = 1.0;
  HWND meter = circuit.open(0);
  ASSERT_NE(meter, nullptr);
  if (c.windowKind == 1.0) turnTo(control(meter, kv::ui::tmesure::Temps), 0);  // 1 s per division, no end
  Script solver = script(Solver::Scripted);
  Config cfg;
  cfg.stallIn = static_cast<uint8_t>(c.slow);
  cfg.stallAtCall = 3;
  cfg.stallMs = 500;  // the rest of the solve after the stop request
  solver.configure(cfg);
  const std::vector<DWORD> before = processThreads();

  HWND am = control(meter, c.am);
  click(am);
  ASSERT_TRUE(pumpUntil([&] { return solver.calls(c.slow) >= 3; }));  // inside the slow call
  if (c.goes == Goes::ClosedAfterPowerOff) {
    click(am);
    ASSERT_FALSE(isDown(am));
    SendMessageW(meter, WM_CLOSE, 0, 0);
  } else {
    DestroyWindow(meter);
  }
  EXPECT_FALSE(IsWindow(meter));
  EXPECT_TRUE(kvsupport::threadsOf(kavorel(), threadsSince(before)).empty());
  solver.configure(Config{});
  settle(threadsSince(before));
}

INSTANTIATE_TEST_SUITE_P(Meters, CloseWhileSolving, ::testing::ValuesIn(std::vector<GoneCase>{
    {"TimeMeterClosed", 1.0, kv::ui::tmesure::AM, Fn::FuncCompo, Goes::ClosedAfterPowerOff},
    {"TimeMeterDestroyed", 1.0, kv::ui::tmesure::AM, Fn::FuncCompo, Goes::DestroyedWhileOn},
    {"FreqMeterClosed", 0.0, kv::ui::tfmesure::AM, Fn::CalCirLin, Goes::ClosedAfterPowerOff},
    {"FreqMeterDestroyed", 0.0, kv::ui::tfmesure::AM, Fn::CalCirLin, Goes::DestroyedWhileOn},
}), [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tengine
