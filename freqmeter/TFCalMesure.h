// TFCalMesure: the worker thread of the frequency-response meter. Its execute() runs the
// portable sweep engine (freqmeter/core/SweepEngine.h) through the Windows side of the
// engine's interface: the circuit assembly's look-ups over GetProcAddress, the solver lock
// as a mutex wait, each point sent to the window with SendMessageW, and the window-side
// changes carried out on the window's thread through Thread::synchronize.
//
// Threads: start() on the window's thread; everything else on the engine's thread.
#pragma once

#include "plugin/WinSupport.h"

#include <functional>

#include "freqmeter/TFVarDll.h"
#include "ui/Thread.h"

namespace kv {

class TFCalMesure final : public ui::Thread {
 public:
  // Creates and starts the engine for the window `window` and its record; the thread
  // releases itself when it ends. While it runs, record->PFCalMesure points at it; the
  // engine clears it on the window's thread just before it ends. `onFinished` (optional)
  // then runs on the window's thread, posted, once the thread object is gone. Null when
  // no thread could be started (PFCalMesure is then left null).
  static ui::Thread::Link start(TFVarDll* record, HWND window, std::function<void()> onFinished = {});

 protected:
  void execute() override;

 private:
  TFCalMesure(TFVarDll* record, HWND window) : PDDllT(record), window_(window) {}

  TFVarDll* PDDllT;  // the window's record; not ours, outlives the engine
  HWND window_;      // the window's handle; not ours
};

}  // namespace kv
