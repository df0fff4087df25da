// The measurement engine of the time-domain meter window: a worker thread created at
// power-on with the window's context record and the window's handle. It starts at once at
// normal priority and deletes itself when it ends; the window keeps only its link
// (terminate, pause, resume, ended).
//
// Engine thread: execute() and everything it calls. The engine reaches the window only
// through the handle (synchronous 0x401/0x400 messages and EngineReport's synchronous
// calls), never through the TMesure object, so a window closed while the engine finishes
// its last step is never touched; the record outlives the thread (TMesure releases it only
// after the engine has ended).
#pragma once

#include <string>

#include "plugin/WinSupport.h"
#include "timemeter/TVarDll.h"
#include "ui/Thread.h"

namespace kv {

class TCalMesure : public ui::Thread {
 public:
  // Creates and starts the engine for `PDDllT` and the window `Hwdle`, and notes it in the
  // record's PCalMesure (identity only: the object deletes itself, so the window acts
  // through the link). Null when no thread could be started. Window thread.
  static ui::Thread::Link startEngine(TVarDll* PDDllT, HWND Hwdle);

  TCalMesure(TVarDll* PDDllT, HWND Hwdle);

 protected:
  void execute() override;

 private:
  TVarDll* PDDllT;     // not ours: the window's record
  HWND Hwdle;          // not ours
  std::u16string s1;   // the current message: the reason of the end
  bool PtInter = false;  // journal flag of the current point
};

}  // namespace kv
