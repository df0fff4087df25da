// The measurement engine of the time-domain meter window: a worker thread created at
// power-on with the window's context record and the window's handle. It starts at once at
// normal priority and deletes itself when it ends; the window keeps only its link
// (terminate, pause, resume, ended).
//
// execute() runs the portable engine (timemeter/core/TransientEngine.h) over three Win32
// adaptors: the assembly's Environment (GetProcAddress and the host text link), the engine
// ports (the solver mutex, the stop request and pause of the thread, 0x401/0x400 by
// SendMessageW) and EngineReport (window primitives on the window's thread).
//
// Engine thread: execute() and everything it calls. The engine reaches the window only
// through the handle (synchronous 0x401/0x400 messages and EngineReport's synchronous
// calls), never through the TMesure object, so a window closed while the engine finishes
// its last step is never touched; the record outlives the thread (TMesure releases it only
// after the engine has ended).
#pragma once

#include <functional>

#include "plugin/WinSupport.h"
#include "timemeter/TVarDll.h"
#include "ui/Thread.h"

namespace kv {

class TCalMesure : public ui::Thread {
 public:
  // Creates and starts the engine for `PDDllT` and the window `Hwdle`, and notes it in the
  // record's PCalMesure (identity only, never dereferenced: the object deletes itself, so
  // the window acts through the link).
  // `onFinished` (optional) runs on the window's thread, posted, once the thread object
  // is gone. Null when no thread could be started. Window thread.
  static ui::Thread::Link startEngine(TVarDll* PDDllT, HWND Hwdle, std::function<void()> onFinished = {});

  TCalMesure(TVarDll* PDDllT, HWND Hwdle);

 protected:
  void execute() override;

 private:
  TVarDll* PDDllT;  // not ours: the window's record
  HWND Hwdle;       // not ours
};

}  // namespace kv
