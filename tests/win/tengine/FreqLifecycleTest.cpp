// Tests of the frequency-response window's end while its sweep engine runs, with the
// bench's real solver: a window destroyed without a close (its owner went first) from
// inside its plot handler, which pumps messages while the engine waits for it to return.
//
// The context record's life is read from the C runtime's heap, which the library and the
// suite share (msvcrt): _msize of a live block is its size. Its end is seen by a watch on
// the library's frees: a freed block may be reused at once by another allocation.
#include <malloc.h>

#include "EngineHarness.h"
#include "tests/support/FreeWatch.h"
#include "tests/support/WindowHook.h"
#include "ui/ControlIds.h"

namespace tengine {
namespace {

// Series RLC band-pass, resonance at 5.03 kHz.
const char* kBandPass = "band-pass\nV1 in 0 AC 1\nR1 in a 100\nVINS1 a b 0\nL1 b c 10m\nC1 c 0 100n\n.end\n";

constexpr UINT kDestroyNow = WM_APP + 41;

bool allocated(const void* p) { return _msize(const_cast<void*>(p)) != static_cast<size_t>(-1); }

// On the first point the engine sends, posts a request to destroy the window and lets the
// plot handler run: its message pump destroys the window while the engine still waits.
class DestroyInPlot {
 public:
  explicit DestroyInPlot(HWND form)
      : hook_(form, [this](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
          if (msg == 0x400 && !posted_) {
            posted_ = true;
            PostMessageW(h, kDestroyNow, 0, 0);
            inPlot_ = true;
            result = hook_.callWindow(h, msg, wp, lp);
            inPlot_ = false;
            return true;
          }
          if (msg != kDestroyNow) return false;
          destroyedInPlot = inPlot_;
          DestroyWindow(h);
          return true;
        }) {}
  bool destroyedInPlot = false;

 private:
  bool posted_ = false;
  bool inPlot_ = false;
  kvsupport::WindowHook hook_;  // last: the flags it reads are set up before it
};

// Tests that the destroy handler does not wait for the engine (which waits for the plot
// handler the destroy runs in): the engine ends and its record is released after it.
TEST(FreqLifecycle, DestroyedInsideThePlotHandlerReleasesTheRecordAfterTheEngine) {
  HostCircuit circuit(kBandPass, Solver::Bench);
  ASSERT_TRUE(circuit.error.empty()) << circuit.error;
  circuit.parms[kv::param::WindowKind] = 0.0;
  HWND form = circuit.open(0);
  ASSERT_NE(form, nullptr);
  wchar_t className[64] = {};
  GetClassNameW(form, className, 64);
  ASSERT_STREQ(className, kv::ui::kFreqMeterClass);
  const void* record = reinterpret_cast<const void*>(SendMessageW(form, kv::ui::kMeterGetRecord, 0, 0));
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(allocated(record));
  const kvsupport::FreeWatch watch(kavorel(), record);
  ASSERT_TRUE(watch.armed());

  const std::vector<DWORD> before = processThreads();
  DestroyInPlot hook(form);
  click(control(form, kv::ui::tfmesure::AM));
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(form); }));
  EXPECT_TRUE(hook.destroyedInPlot);
  EXPECT_TRUE(settle(kvsupport::threadsOf(kavorel(), threadsSince(before))));
  EXPECT_TRUE(watch.freed());
}

}  // namespace
}  // namespace tengine
