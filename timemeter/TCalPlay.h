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

#include <atomic>
#include <functional>
#include <memory>

#include "timemeter/TVarDll.h"
#include "ui/Thread.h"

namespace kv {

// Set by a playback thread while it waits in its send of 0x400. The window reads it to
// tell a request of a playback it has already stopped (one more send is in flight after a
// stop) from an engine's point, whose wParam is 0 as well when its current is 0 A.
using PlaybackAsking = std::shared_ptr<std::atomic<bool>>;

class TCalPlay : public ui::Thread {
 public:
  struct Started {
    ui::Thread::Link link;  // null when no thread could be started
    PlaybackAsking asking;
  };

  // Creates and starts the thread for `PDDllT` and the window `Hwdle`, and notes it in the
  // record's PCalPlay while it runs (identity only: the object deletes itself, so the
  // window acts through the link; the field is cleared on the window's thread just before
  // the thread ends). `onFinished` (optional) runs on the window's thread, posted, once the
  // thread object is gone. Window thread.
  static Started startPlayback(TVarDll* PDDllT, HWND Hwdle, std::function<void()> onFinished = {});

  TCalPlay(TVarDll* PDDllT, HWND Hwdle, PlaybackAsking asking)
      : PDDllT(PDDllT), Hwdle(Hwdle), asking_(std::move(asking)) {}

 protected:
  void execute() override;

 private:
  TVarDll* PDDllT;  // not ours: the window's record
  HWND Hwdle;       // not ours
  PlaybackAsking asking_;
};

}  // namespace kv
