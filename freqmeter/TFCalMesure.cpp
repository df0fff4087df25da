// TFCalMesure: the Windows side of the sweep engine. Three small adaptors carry the
// portable engine's needs to Win32: the assembly's Environment (GetProcAddress and the host
// text link), the window primitives (each a synchronous call into the window's thread),
// and the engine ports (the solver mutex, the stop request, 0x400 by SendMessageW).
#include "freqmeter/TFCalMesure.h"

#include <new>
#include <string>
#include <utility>

#include "circuit/Assembly.h"
#include "freqmeter/TFMesure.h"
#include "freqmeter/core/SweepEngine.h"
#include "plugin/EngineEnvironment.h"
#include "plugin/HostLink.h"
#include "plugin/Library.h"
#include "plugin/LocaleTexts.h"
#include "plugin/ModuleState.h"
#include "plugin/Texts.h"
#include "ui/ScreenCursor.h"

namespace kv {
namespace {

std::u16string u16(std::wstring_view s) { return std::u16string(s.begin(), s.end()); }

// The window's controls, reached on the window's thread while the engine waits. A window
// that is gone (it never is while its engine runs: closing waits for the engine's end)
// answers with empty values.
class WinSweepWindow final : public SweepWindow {
 public:
  WinSweepWindow(TFVarDll& rec, HWND window) : rec_(rec), window_(window) {}

  void powerControlOff() override {
    onWindow([](TFMesure& w) { w.powerControlsOff(); });
  }
  std::u16string caption() override {
    std::u16string r;
    onWindow([&r](TFMesure& w) { r = w.captionText(); });
    return r;
  }
  void setPanel0(std::u16string_view t) override {
    onWindow([t](TFMesure& w) { w.setPanel0(t); });
  }
  void setPanel1(std::u16string_view t) override {
    onWindow([t](TFMesure& w) { w.setPanel1(t); });
  }
  std::u16string panel0() override {
    std::u16string r;
    onWindow([&r](TFMesure& w) { r = w.panel0(); });
    return r;
  }
  void defaultCursor() override {
    // The screen cursor is state of the window's thread.
    onWindow([](TFMesure&) { ui::setScreenCursor(ui::Cursor::Default); });
  }
  bool lineaire() override {
    bool r = false;
    onWindow([&r](TFMesure& w) { r = w.linearChecked(); });
    return r;
  }
  void engineEnded() override {
    if (!onWindow([](TFMesure& w) { w.engineEnding(); })) rec_.PFCalMesure = nullptr;
  }
  // The locale texts, the string table and the host link serve any thread.
  std::u16string shortDate() override { return guarded([] { return u16(shortDateText()); }); }
  std::u16string longTime() override { return guarded([] { return u16(longTimeText()); }); }
  void sendToHost(std::u16string_view t, int kind) override { sendTextToHost(t, kind); }
  std::u16string text(uint16_t n) override { return guarded([n] { return u16text(n); }); }

 private:
  // Runs fn on the window's thread; false when the window could not be reached. An
  // exception inside fn is caught there (synchronize); one from building the call is
  // caught here: none may reach the engine.
  template <class F>
  bool onWindow(F fn) {
    try {
      TFVarDll* rec = &rec_;
      return ui::Thread::synchronize(window_, [rec, &fn] {
        if (rec->PFMesure) fn(*rec->PFMesure);
      });
    } catch (...) {
      return false;
    }
  }
  template <class F>
  static std::u16string guarded(F fn) {
    try {
      return fn();
    } catch (...) {
      return {};
    }
  }

  TFVarDll& rec_;
  HWND window_;  // not ours
};

// The engine's thread, the solver mutex and the window's message.
class WinSweepPorts final : public SweepPorts {
 public:
  WinSweepPorts(ui::Thread& thread, HWND window) : thread_(thread), window_(window) {}

  LockWait waitLock(uint64_t handle) override {
    return waitSolverMutex(handle);
  }
  void releaseLock(uint64_t handle) override { releaseSolverMutex(handle); }

  bool stopRequested() override { return thread_.terminated(); }
  // The thread's own stop request, which the window's power-off sets at once: the solver
  // reading it through the block's Termine sees a stop also during its call.
  uint64_t stopFlagAddress() override { return reinterpret_cast<uintptr_t>(thread_.link()->stopFlag()); }

  void sendPoint(uint64_t wParam, int64_t lParam) override {
    // A window whose handler failed on the point fails this thread: the sweep stops.
    ui::Thread::send(window_, 0x400, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
  }

 private:
  ui::Thread& thread_;
  HWND window_;  // not ours
};

}  // namespace

ui::Thread::Link TFCalMesure::start(TFVarDll* record, HWND window, std::function<void()> onFinished) {
  if (!record || !window) return nullptr;
  auto* engine = new (std::nothrow) TFCalMesure(record, window);
  if (!engine) return nullptr;
  if (onFinished) engine->setOnFinished(window, std::move(onFinished));
  ui::Thread::Link link = engine->link();
  record->PFCalMesure = engine;  // before the thread can reach its end and clear it
  if (!engine->ui::Thread::start()) {
    record->PFCalMesure = nullptr;
    delete engine;
    return nullptr;
  }
  return link;
}

void TFCalMesure::execute() {
  HostEnvironment env;
  WinSweepWindow window(*PDDllT, window_);
  WinSweepPorts ports(*this, window_);
  SweepEngine engine(*PDDllT, env, window, ports);
  engine.execute();
}

}  // namespace kv
