#include "timemeter/EngineReport.h"

#include "plugin/HostLink.h"
#include "plugin/LocaleTexts.h"
#include "plugin/Texts.h"
#include "timemeter/TMesure.h"
#include "timemeter/core/Scales.h"
#include "ui/ScreenCursor.h"
#include "ui/Thread.h"

#include <type_traits>

namespace kv {
namespace {

std::u16string U(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }
std::wstring W(std::u16string_view s) { return std::wstring(s.begin(), s.end()); }

// Runs `fn` with the meter window of `h` on that window's thread; nothing when the window
// is gone (synchronize fails) or is no longer a meter window. An exception inside fn is
// caught on the window's thread (synchronize); one from building the call is caught here:
// none may reach the engine.
template <class F>
void onWindow(HWND h, F&& fn) {
  try {
    ui::Thread::synchronize(h, [&] {
      if (TMesure* w = TMesure::fromHwnd(h)) fn(*w);
    });
  } catch (...) {
  }
}

// The same guard for the primitives made on the engine's thread.
template <class F>
auto guarded(F fn) -> decltype(fn()) {
  using R = decltype(fn());
  try {
    return fn();
  } catch (...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

}  // namespace

void EngineReport::powerControlsOff() {
  onWindow(window_, [this](TMesure& w) {
    if (w.runIsCurrent(run_)) w.powerControlsOff();
  });
}

std::u16string EngineReport::caption() {
  std::u16string out;
  onWindow(window_, [&](TMesure& w) { out = U(w.caption()); });
  return out;
}

void EngineReport::setPanel0(std::u16string_view text) {
  panel0_ = text;
  onWindow(window_, [&](TMesure& w) {
    if (w.runIsCurrent(run_)) w.setPanelText(0, W(text));
  });
}

void EngineReport::setPanel1(std::u16string_view text) {
  onWindow(window_, [&](TMesure& w) {
    if (w.runIsCurrent(run_)) w.setPanelText(1, W(text));
  });
}

// A window that is gone has no panel: empty, as ever. A superseded run reads back what it
// would have shown, so that its end notice to the host is whole.
std::u16string EngineReport::panel0() {
  std::u16string out;
  onWindow(window_, [&](TMesure& w) { out = w.runIsCurrent(run_) ? U(w.panelText(0)) : panel0_; });
  return out;
}

bool EngineReport::allume() {
  bool on = false;
  onWindow(window_, [&](TMesure& w) { on = w.Allume; });
  return on;
}

void EngineReport::defaultCursor() {
  // The screen cursor belongs to the window's thread.
  onWindow(window_, [this](TMesure& w) {
    if (w.runIsCurrent(run_)) ui::setScreenCursor(ui::Cursor::Default);
  });
}

std::u16string EngineReport::shortDate() {
  return guarded([] { return U(shortDateText()); });
}
std::u16string EngineReport::longTime() {
  return guarded([] { return U(longTimeText()); });
}

void EngineReport::sendToHost(std::u16string_view text, int kind) {
  guarded([&] { sendTextToHost(text, kind); });
}

void EngineReport::hostExternalTimeBase(bool on) {
  guarded([on] { kv::hostExternalTimeBase(on); });
}

std::u16string EngineReport::text(uint16_t n) {
  return guarded([n] { return u16text(n); });
}

std::u16string EngineReport::clockText(double seconds) {
  return guarded([seconds] { return localClockText(seconds); });
}

std::u16string localClockText(double seconds) {
  return MmSs(seconds, [](int32_t H, int32_t M, int32_t S, int32_t Ms) {
    return U(longTimeText(H, M, S, Ms));
  });
}

}  // namespace kv
