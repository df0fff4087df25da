// Tests of the frequency-response window's end while its sweep engine runs, with the
// bench's real solver: a window destroyed without a close (its owner went first) from
// inside its plot handler, which pumps messages while the engine waits for it to return.
//
// The context record's life is read from the C runtime's heap, which the library and the
// suite share (msvcrt): _msize of a block that was freed is -1.
#include <malloc.h>

#include <map>

#include "EngineHarness.h"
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
  explicit DestroyInPlot(HWND form) : form_(form) {
    hooks()[form] = this;
    previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(form, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&proc)));
  }
  ~DestroyInPlot() {
    if (IsWindow(form_) && hooks().count(form_)) SetWindowLongPtrW(form_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    hooks().erase(form_);
  }
  DestroyInPlot(const DestroyInPlot&) = delete;
  DestroyInPlot& operator=(const DestroyInPlot&) = delete;
  bool destroyedInPlot = false;

 private:
  static std::map<HWND, DestroyInPlot*>& hooks() {
    static std::map<HWND, DestroyInPlot*> m;
    return m;
  }
  static LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    DestroyInPlot* self = hooks().at(h);
    const WNDPROC previous = self->previous_;
    if (msg == 0x400 && !self->posted_) {
      self->posted_ = true;
      PostMessageW(h, kDestroyNow, 0, 0);
      self->inPlot_ = true;
      const LRESULT r = CallWindowProcW(previous, h, msg, wp, lp);
      self->inPlot_ = false;
      return r;
    }
    if (msg == kDestroyNow) {
      self->destroyedInPlot = self->inPlot_;
      DestroyWindow(h);
      return 0;
    }
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      hooks().erase(h);
    }
    return CallWindowProcW(previous, h, msg, wp, lp);
  }

  HWND form_;
  WNDPROC previous_ = nullptr;
  bool posted_ = false;
  bool inPlot_ = false;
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

  const std::vector<DWORD> before = processThreads();
  DestroyInPlot hook(form);
  click(control(form, kv::ui::tfmesure::AM));
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(form); }));
  EXPECT_TRUE(hook.destroyedInPlot);
  EXPECT_TRUE(settle(kvsupport::threadsOf(kavorel(), threadsSince(before))));
  EXPECT_FALSE(allocated(record));
}

}  // namespace
}  // namespace tengine
