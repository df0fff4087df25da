// The engine thread of the time-domain meter: the Windows side of the portable transient
// engine. Two adaptors live here (the assembly's Environment and the engine's ports); the
// window primitives are EngineReport's.
#include "timemeter/TCalMesure.h"

#include <new>
#include <string>
#include <utility>

#include "circuit/Assembly.h"
#include "plugin/EngineEnvironment.h"
#include "plugin/HostLink.h"
#include "plugin/Library.h"
#include "plugin/ModuleState.h"
#include "plugin/Texts.h"
#include "timemeter/EngineReport.h"
#include "timemeter/TMesure.h"
#include "timemeter/core/TransientEngine.h"

namespace kv {
namespace {

// The engine's thread, the solver mutex and the window's messages. Engine thread.
class WinTransientPorts final : public TransientPorts {
 public:
  WinTransientPorts(ui::Thread& thread, HWND window) : thread_(thread), window_(window) {}

  LockWait waitLock(uint64_t handle) override { return waitSolverMutex(handle); }
  void releaseLock(uint64_t handle) override { releaseSolverMutex(handle); }
  Direct direct() override {
    return {[](SolverLock&, uint64_t h) { return waitSolverMutex(h); },
            [](SolverLock&, uint64_t h) { releaseSolverMutex(h); }};
  }

  bool stopRequested() override { return thread_.terminated(); }

  // The thread's own stop request, which the window's power-off sets at once: a solver or
  // component reading it through the block's Termine sees a stop also during its call.
  uint64_t stopFlagAddress() override { return reinterpret_cast<uintptr_t>(thread_.link()->stopFlag()); }

  // Pause is cooperative: the engine calls this only between solver calls, never while it
  // holds the solver lock, so a paused meter holds up no other engine; a stop request ends
  // the wait.
  void waitWhilePaused() override { thread_.waitWhilePaused(); }

  // A window whose handler failed on the message fails this thread: the run stops.
  void sendTimeBaseCheck() override { ui::Thread::send(window_, kMsgTimeBase, 0, 0); }
  void sendPoint(uint32_t bits) override { ui::Thread::send(window_, kMsgPoint, static_cast<WPARAM>(bits), 0); }

 private:
  ui::Thread& thread_;
  HWND window_;  // not ours
};

}  // namespace

ui::Thread::Link TCalMesure::startEngine(TVarDll* PDDllT, HWND Hwdle, std::function<void()> onFinished) {
  if (PDDllT == nullptr || Hwdle == nullptr) return nullptr;
  auto* engine = new (std::nothrow) TCalMesure(PDDllT, Hwdle);
  if (engine == nullptr) return nullptr;
  if (onFinished) engine->setOnFinished(Hwdle, std::move(onFinished));
  ui::Thread::Link link = engine->link();
  PDDllT->PCalMesure = engine;  // before the thread can run: the identity of the last engine
  if (!engine->start()) {
    PDDllT->PCalMesure = nullptr;
    delete engine;
    return nullptr;
  }
  return link;
}

TCalMesure::TCalMesure(TVarDll* PDDllT, HWND Hwdle) : PDDllT(PDDllT), Hwdle(Hwdle) {}

void TCalMesure::execute() {
  HostEnvironment env;
  EngineReport window(Hwdle, link().get());
  WinTransientPorts ports(*this, Hwdle);
  TransientEngine engine(*PDDllT, env, window, ports);
  engine.execute();
}

}  // namespace kv
