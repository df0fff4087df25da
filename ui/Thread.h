// Worker threads of the meters over CreateThread.
//
// A Thread object runs execute() on its own thread at normal priority and deletes itself
// when execute() returns (free on terminate). The owner never holds the object after
// start(): it keeps the shared ThreadControl (link()), through which it asks the thread to
// stop, pauses and resumes it and learns that it has ended, safely also after the object
// is gone.
//
// Stopping and pausing are cooperative: terminate() sets an atomic request that the body
// tests with terminated() between steps; pause() makes the body's next waitWhilePaused()
// block until resume() or terminate() (so a paused thread still ends when asked to stop,
// and never pauses while holding a lock of its own).
//
// Reaching the window: synchronize() runs a callable on the window's thread and returns
// after it ran (SendMessageW of kSyncCall, which Form's window procedure serves). The
// owner learns of the end through onFinished, run on the window's thread via a posted
// message (kPostedCall), or by waiting on ThreadControl::handle().
#pragma once

#include "plugin/WinSupport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace kv::ui {

// The answer of a served kSyncCall, so that a sender can tell it from "no such window".
inline constexpr LRESULT kSyncCallServed = 0x4B56;

// State shared by a thread and its owner. Every member: any thread.
class ThreadControl {
 public:
  ThreadControl();
  ~ThreadControl();
  ThreadControl(const ThreadControl&) = delete;
  ThreadControl& operator=(const ThreadControl&) = delete;

  void terminate();  // stop request; also wakes a paused thread
  bool terminated() const { return stop_.load(); }
  // The stop request itself, a one-byte Boolean set at once by terminate(): what code
  // outside (a solver) may read while the thread waits in it. Valid while the control is.
  const void* stopFlag() const { return &stop_; }
  void pause();
  void resume();
  bool paused() const { return paused_.load(); }
  // True once execute() has returned and the Thread object is deleted.
  bool ended() const { return ended_.load(); }
  // The thread's run failed on a fault of ours: its body threw, or a window answered one
  // of its sends with kCallFailed (ui/WindowGuard.h). A failed thread is asked to stop.
  void fail();
  bool failed() const { return failed_.load(); }
  // The thread's handle (ours; signalled when the thread has exited); null before start.
  HANDLE handle() const { return thread_; }
  // The thread whose window the thread is sending a message to and waits for (SendScope);
  // 0 while it sends none.
  DWORD sendingTo() const { return sendingTo_.load(); }

 private:
  friend class Thread;
  friend class SendScope;
  std::atomic<bool> stop_{false};
  static_assert(sizeof(std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free,
                "other libraries read the stop request as one plain byte");
  std::atomic<bool> paused_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> failed_{false};
  std::atomic<DWORD> sendingTo_{0};
  HANDLE resume_ = nullptr;  // ours: manual-reset event, set while not paused
  HANDLE thread_ = nullptr;  // ours
};

class Thread {
 public:
  using Link = std::shared_ptr<ThreadControl>;

  Thread();
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread; call once, after construction is complete (or use spawn). From then
  // on the object belongs to its thread. Returns false when no thread could be created: the
  // object then still belongs to the caller.
  bool start();

  // Creates a T with `args` and starts it; null (nothing left behind) when it cannot start.
  template <class T, class... A>
  static Link spawn(A&&... args) {
    auto* t = new T(std::forward<A>(args)...);
    Link l = t->link();
    if (!t->start()) {
      delete t;
      return nullptr;
    }
    return l;
  }

  // A thread running `body`; onFinished (optional) runs on `window`'s thread after the
  // body returned. Null when it cannot start.
  static Link launch(std::function<void(Thread&)> body, HWND window = nullptr,
                     std::function<void()> onFinished = {});

  Link link() const { return control_; }

  // Any thread.
  void terminate() { control_->terminate(); }
  bool terminated() const { return control_->terminated(); }
  void pause() { control_->pause(); }
  void resume() { control_->resume(); }

  // Thread body only: blocks while paused, returns at once when not paused or when a stop
  // was requested. Returns !terminated().
  bool waitWhilePaused();

  // Runs `fn` on `window`'s thread and returns after it ran. True when it ran; false when
  // the window is gone or is not a framework form, or when fn failed: an exception from
  // fn is reported on the window's thread, and a framework thread calling this is then
  // failed (ThreadControl::fail). Any thread (on the window's own thread it runs directly).
  static bool synchronize(HWND window, const std::function<void()>& fn);

  // SendMessageW to `window`; a framework thread whose message the window's handler failed
  // on (the answer kCallFailed) is failed and so asked to stop. The answer. Any thread.
  static LRESULT send(HWND window, UINT msg, WPARAM wp, LPARAM lp);

  // Runs onFinished on `window`'s thread after execute() returned and the object is gone.
  // Call before start().
  void setOnFinished(HWND window, std::function<void()> onFinished);

  // Waits until every thread of `threads` has ended, serving meanwhile the messages other
  // threads send to this thread's windows (theirs among them). False, without waiting for
  // the end, when one of them is in a send to this thread whose message this thread is
  // handling further down its stack (a close from the point handler's message pump, which
  // the engine's send waits for): that wait could never end. False too, logged, when they
  // have not all ended after `giveUpMs`: a window never hangs on a worker that does not
  // end; its caller then keeps what the threads may still touch. Window thread.
  static constexpr DWORD kAwaitGiveUpMs = 30000;
  static bool awaitEnd(const std::vector<Link>& threads, DWORD giveUpMs = kAwaitGiveUpMs);

 protected:
  virtual void execute() = 0;

 private:
  static DWORD WINAPI entry(void* self);
  static void run(Thread* self);

  Link control_;
  HMODULE module_ = nullptr;     // a reference on the module of our code while we run
  HWND finishWindow_ = nullptr;  // not ours
  std::function<void()> onFinished_;
};

// For its lifetime, marks the calling framework thread (if it is one) as sending to
// `window`'s thread, so that its owner does not wait for its end from inside the handling
// of that very message (Thread::awaitEnd). Around every SendMessageW a worker makes to a
// window of another thread. Any thread.
class SendScope {
 public:
  explicit SendScope(HWND window);
  ~SendScope();
  SendScope(const SendScope&) = delete;
  SendScope& operator=(const SendScope&) = delete;

 private:
  ThreadControl* thread_;
  DWORD previous_ = 0;
};

// Posts `fn` to run on `window`'s thread (a framework form). False (fn dropped) when the
// window is gone. Any thread.
bool postToWindow(HWND window, std::function<void()> fn);

}  // namespace kv::ui
