// The playback thread of the time-domain meter window: it takes the engine's place while a
// recording is played back and asks the window for one point after the other by sending
// 0x400 with wParam 0 (the window reads the point from the file on its own thread). No
// timing of its own: playback runs as fast as the window draws.
//
// Stopping and pausing go through the link (ui/Thread.h): terminate() is seen after the
// current send returns, so at least one point is asked for; pause() holds the thread
// between two sends, and a paused thread still ends when terminate() comes.
//
// Thread body: only SendMessageW to the window handle. The window and its record are never
// touched through a pointer here: the record is the window's and outlives this thread
// (TMesure releases it only after the thread has ended).
#pragma once

#include "plugin/WinSupport.h"
#include "timemeter/TVarDll.h"
#include "ui/Thread.h"

namespace kv {

class TCalPlay : public ui::Thread {
 public:
  // Creates and starts the thread for `PDDllT` and the window `Hwdle`, and notes it in the
  // record's PCalPlay while it runs (identity only: the object deletes itself, so the
  // window acts through the link; the field is cleared on the window's thread just before
  // the thread ends). Null when no thread could be started. Window thread.
  static ui::Thread::Link startPlayback(TVarDll* PDDllT, HWND Hwdle);

  TCalPlay(TVarDll* PDDllT, HWND Hwdle) : PDDllT(PDDllT), Hwdle(Hwdle) {}

 protected:
  void execute() override;

 private:
  TVarDll* PDDllT;  // not ours: the window's record
  HWND Hwdle;       // not ours
};

}  // namespace kv
