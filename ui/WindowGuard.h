// The guard of our own window code: every window procedure of the framework runs its body
// inside the frame that guards the calls into other libraries (engine/SehGuard.h), so that
// neither a C++ exception nor a structured exception (an access violation) of ours leaves
// a window procedure into the platform's message dispatch, where nothing would handle it
// and the host's whole process, with its editor and unsaved schematic, would be lost.
//
// What a fault does:
//  - a C++ exception: the window's form reports it (Form::onOwnFault: the host's text and
//    status panel 1) and the window goes on; a message sent by another thread (an engine's
//    point, a synchronised call) is answered kCallFailed, so that the sender learns its
//    call failed and ends its run (Thread::send, Thread::synchronize);
//  - a structured exception: reported the same way, and the form is retired (Form.h):
//    hidden, its threads asked to stop, destroyed once they have ended. Its state may be
//    broken, so it runs no more of the meter's code than its end needs.
// Window thread only.
#pragma once

#include "engine/SehGuard.h"
#include "plugin/WinSupport.h"

namespace kv::ui {

// The answer to a message sent by another thread whose handler failed.
inline constexpr LRESULT kCallFailed = 0x4B46;

// Reports `fault`, which left the procedure `where` handling `msg` of window `h` (WM_NULL:
// no message, a thread's body), to the form `h` belongs to (for a top-level window of its
// own, such as the spectrum window, the form that owns it); the result the procedure
// returns.
LRESULT windowFault(const char* where, HWND h, UINT msg, const CallFault& fault);

// Runs body() (returning LRESULT) as the window procedure `where` of `h` for `msg`.
// A C++ exception is caught inside the frame, so that only structured exceptions ever
// unwind through the hand-written frame (it sees each message, and most are not faults).
template <class F>
LRESULT guardedWindowProc(const char* where, HWND h, UINT msg, F&& body) {
  LRESULT result = 0;
  CallFault fault;
  bool thrown = false;
  auto run = [&] {
    try {
      result = body();
    } catch (...) {
      fault = currentCxxFault();
      thrown = true;
    }
  };
  if (sehGuard([](void* c) { (*static_cast<decltype(run)*>(c))(); }, &run, fault) && !thrown) return result;
  return windowFault(where, h, msg, fault);
}

}  // namespace kv::ui
