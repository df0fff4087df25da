// Tests of the power-on that waits for the previous engine's end, and of an engine that
// ends while the window has gone on to a playback: the window's messages are driven in
// the orders a user can give them while the old engine is inside its end-of-run routine
// (a hook on the meter window acts inside the engine's synchronous calls), and the
// "Start" notices the host receives are counted against the power-on clicks.
#include <string>

#include "EngineHarness.h"
#include "tests/support/WindowHook.h"
#include "ui/ControlIds.h"

namespace tengine {
namespace {

namespace id = kv::ui::tmesure;
namespace fid = kv::ui::tfmesure;
using kvsupport::WindowHook;

const char* kRcStep =
    "RC step\nV1 in 0 PULSE(0 5 0 1n 1n 1 2)\nR1 in a 1k\nVINS1 a out 0\nC1 out 0 1u\n.end\n";

// The run notices of kind 3 that announce a start (a power-on or a playback).
int startNotices() {
  int n = 0;
  for (const std::wstring& t : host().texts(3))
    if (t.rfind(kNotice + L"Start ", 0) == 0) ++n;
  return n;
}

int endNotices() {
  int n = 0;
  for (const std::wstring& t : host().texts(3))
    if (t.rfind(kNotice + L"End ", 0) == 0) ++n;
  return n;
}

// Serves only the messages other threads send to this one (the engine's last calls)
// until `thread` has ended: what is posted, such as the window's end-of-engine notice,
// stays queued. True when it ended.
bool waitForThreadKeepingPosted(DWORD thread) {
  HANDLE h = OpenThread(SYNCHRONIZE, FALSE, thread);
  if (!h) return true;  // already gone
  bool ended = false;
  for (int i = 0; i < 3000 && !ended; ++i) {
    const DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, 20, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) ended = true;
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CloseHandle(h);
  return ended;
}

class TimeMeterRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(circuit_.error.empty()) << circuit_.error;
    circuit_.parms[kv::param::ExternalTimeBase] = 1e-3;
    meter_ = circuit_.open(0);
    ASSERT_NE(meter_, nullptr);
    turnTo(control(meter_, id::Temps), 0);  // the external time base: 1 ms per division
    setEndTime(meter_, L"00:00:00:002000");  // 60 points
    am_ = control(meter_, id::AM);
    play_ = control(meter_, id::Lecture);
    pause_ = control(meter_, id::Pause);
    before_ = processThreads();
    host().clear();
  }
  void TearDown() override { settle(threadsSince(before_)); }

  // A whole run recorded, so that Play has a file; the host's messages forgotten after.
  void record() {
    HWND rec = control(meter_, id::Enreg);
    click(rec);
    ASSERT_TRUE(runToEnd(meter_));
    click(rec);
    ASSERT_FALSE(isDown(rec));
    settle(threadsSince(before_));
    host().clear();
  }

  HostCircuit circuit_{kRcStep, Solver::Bench};
  HWND meter_ = nullptr, am_ = nullptr, play_ = nullptr, pause_ = nullptr;
  std::vector<DWORD> before_;
};

// Tests (a): On, Off, On while the engine is inside its end-of-run routine, then Play once
// that routine has put the power button up: the waiting power-on is withdrawn, the
// playback runs alone, and no second engine starts during or after it.
TEST_F(TimeMeterRuns, PlayAfterTheOldEnginesEndWithdrawsTheWaitingPowerOn) {
  record();
  int syncCalls = 0;
  bool played = false;
  WindowHook* self = nullptr;
  WindowHook hook(meter_, [&](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg != kv::ui::kSyncCall || played) return false;
    if (++syncCalls == 1) {
      click(am_);  // off: the engine is at its end time and ends through its routine
      click(am_);  // on again: waits for the old engine
      EXPECT_TRUE(isDown(am_));
    }
    result = self->callWindow(h, msg, wp, lp);
    if (!isDown(am_)) {  // the routine has put the power controls off
      click(play_);
      played = true;
    }
    return true;
  });
  self = &hook;
  click(am_);
  ASSERT_TRUE(pumpUntil([&] { return played && !isDown(play_); }));
  settle(threadsSince(before_));
  pumpRounds(20);
  EXPECT_EQ(startNotices(), 2);  // the run and the playback; the waiting On was withdrawn
  EXPECT_FALSE(isDown(am_));
  EXPECT_TRUE(IsWindowEnabled(am_));
}

// Tests (b): On, Off, On while the engine is inside its end-of-run routine, the old engine
// ends, and On is clicked before the window has handled that end: one run starts, and
// none starts by itself after it.
TEST_F(TimeMeterRuns, OnAfterTheOldEnginesEndStartsOneRun) {
  bool armed = true;
  WindowHook* self = nullptr;
  WindowHook hook(meter_, [&](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg != kv::ui::kSyncCall || !armed) return false;
    armed = false;
    click(am_);
    click(am_);
    result = self->callWindow(h, msg, wp, lp);
    return true;
  });
  self = &hook;
  click(am_);
  const std::vector<DWORD> engines = kvsupport::startedThreadsOf(kavorel(), before_, 1);
  ASSERT_EQ(engines.size(), 1u);
  ASSERT_TRUE(pumpUntil([&] { return !armed; }));
  ASSERT_TRUE(waitForThreadKeepingPosted(engines[0]));
  EXPECT_FALSE(isDown(am_));  // the old engine's end put the power controls off
  click(am_);
  ASSERT_TRUE(pumpUntil([&] { return endNotices() == 2 && !isDown(am_); }));
  settle(threadsSince(before_));
  pumpRounds(20);
  EXPECT_EQ(startNotices(), 2);
  EXPECT_EQ(endNotices(), 2);
  EXPECT_FALSE(isDown(am_));
}

// Tests the power-on that still stands: Off and On inside a point handler, so that the old
// engine stops at its next step without its end-of-run routine; the new run starts once
// the old engine has ended, and runs to its end.
TEST_F(TimeMeterRuns, OffAndOnMidRunStartsTheNextRunOnceTheOldHasEnded) {
  int points = 0;
  WindowHook hook(meter_, [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == 0x400 && ++points == 5) {
      click(am_);
      click(am_);
    }
    return false;
  });
  click(am_);
  ASSERT_TRUE(pumpUntil([&] { return endNotices() == 1 && !isDown(am_); }));
  settle(threadsSince(before_));
  EXPECT_EQ(startNotices(), 2);
  EXPECT_GT(points, 60);  // the second run drew its own points
}

// Tests an engine that, asked to stop by Play, runs its end-of-run routine while the
// playback runs (paused at once by the user): its End notice still goes to the host, but
// the playback keeps its pause key, its status panel and the power button it disabled;
// resumed, the playback runs to its end.
TEST_F(TimeMeterRuns, AStoppedEnginesEndLeavesThePlaybackAlone) {
  record();
  bool armed = true;
  std::wstring playbackStart;
  WindowHook* self = nullptr;
  WindowHook hook(meter_, [&](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg != kv::ui::kSyncCall || !armed) return false;
    armed = false;  // the engine is at its end time, about to run its routine
    click(play_);
    click(pause_);
    playbackStart = panel(meter_, 0);
    result = self->callWindow(h, msg, wp, lp);
    return true;
  });
  self = &hook;
  click(am_);
  ASSERT_TRUE(pumpUntil([&] { return endNotices() == 1; }));
  pumpRounds(20);
  ASSERT_EQ(playbackStart.rfind(L"Start ", 0), 0u);
  EXPECT_TRUE(isDown(play_));
  EXPECT_EQ(panel(meter_, 0), playbackStart);
  EXPECT_TRUE(isDown(pause_));
  EXPECT_TRUE(IsWindowEnabled(pause_));
  EXPECT_FALSE(IsWindowEnabled(am_));
  click(pause_);  // resumes the playback
  ASSERT_TRUE(pumpUntil([&] { return !isDown(play_); }));
  EXPECT_TRUE(IsWindowEnabled(am_));
  EXPECT_EQ(startNotices(), 2);  // the run and the playback
}

// The band-pass of the frequency window tests.
const char* kBandPass = "band-pass\nV1 in 0 AC 1\nR1 in a 100\nVINS1 a b 0\nL1 b c 10m\nC1 c 0 100n\n.end\n";

// Tests the frequency window's power-on that still stands: Off and On inside a point
// handler; the old sweep stops silently and the new one starts after it and ends.
TEST(FreqMeterRuns, OffAndOnMidSweepStartsTheNextSweepOnceTheOldHasEnded) {
  HostCircuit circuit(kBandPass, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::WindowKind] = 0.0;
  HWND form = circuit.open(0);
  ASSERT_NE(form, nullptr);
  HWND am = control(form, fid::AM);
  const std::vector<DWORD> before = processThreads();
  host().clear();
  int points = 0;
  WindowHook hook(form, [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == 0x400 && ++points == 5) {
      click(am);
      click(am);
    }
    return false;
  });
  click(am);
  ASSERT_TRUE(pumpUntil([&] { return endNotices() == 1 && !isDown(am); }));
  settle(threadsSince(before));
  EXPECT_EQ(startNotices(), 2);
  EXPECT_GE(points, 125);  // the second sweep's 120 points after the first's 5
}

// Tests (b) in the frequency window: On, Off, On while the engine is inside its end-of-run
// routine (after its 120th point), the old engine ends, On is clicked before the window
// has handled that end: one sweep starts, and none starts by itself after it.
TEST(FreqMeterRuns, OnAfterTheOldEnginesEndStartsOneSweep) {
  HostCircuit circuit(kBandPass, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::WindowKind] = 0.0;
  HWND form = circuit.open(0);
  ASSERT_NE(form, nullptr);
  HWND am = control(form, fid::AM);
  const std::vector<DWORD> before = processThreads();
  host().clear();
  int points = 0;
  bool armed = true;
  WindowHook* self = nullptr;
  WindowHook hook(form, [&](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == 0x400) ++points;
    if (msg != kv::ui::kSyncCall || points < 120 || !armed) return false;
    armed = false;  // the sweep is complete: the engine is in its end
    click(am);
    click(am);
    result = self->callWindow(h, msg, wp, lp);
    return true;
  });
  self = &hook;
  click(am);
  const std::vector<DWORD> engines = kvsupport::startedThreadsOf(kavorel(), before, 1);
  ASSERT_EQ(engines.size(), 1u);
  ASSERT_TRUE(pumpUntil([&] { return !armed; }));
  ASSERT_TRUE(waitForThreadKeepingPosted(engines[0]));
  EXPECT_FALSE(isDown(am));
  click(am);
  ASSERT_TRUE(pumpUntil([&] { return endNotices() == 2 && !isDown(am); }));
  settle(threadsSince(before));
  pumpRounds(20);
  EXPECT_EQ(startNotices(), 2);
  EXPECT_FALSE(isDown(am));
}

}  // namespace
}  // namespace tengine
