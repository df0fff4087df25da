// Thread: CreateThread with a self-deleting object, a cooperative pause, and the calls
// into a window's thread.
#include "ui/Thread.h"

#include "plugin/core/FpuState.h"
#include "ui/App.h"
#include "ui/ControlIds.h"
#include "ui/FaultHook.h"
#include "ui/WindowGuard.h"

namespace kv::ui {
namespace {

// The framework thread running on this thread, if any: what Thread::send fails. A TLS
// slot rather than thread_local, which this toolchain emulates with an allocation per
// thread.
DWORD currentSlot() {
  static const DWORD slot = TlsAlloc();
  return slot;
}

ThreadControl* currentThread() {
  return currentSlot() == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadControl*>(TlsGetValue(currentSlot()));
}

void setCurrentThread(ThreadControl* c) {
  if (currentSlot() != TLS_OUT_OF_INDEXES) TlsSetValue(currentSlot(), c);
}

}  // namespace

ThreadControl::ThreadControl() {
  resume_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // set: not paused
  if (!resume_) logError("ThreadControl", "CreateEventW failed", GetLastError());
}

ThreadControl::~ThreadControl() {
  if (resume_) CloseHandle(resume_);
  if (thread_) CloseHandle(thread_);
}

void ThreadControl::terminate() {
  stop_.store(true);
  if (resume_) SetEvent(resume_);  // a paused thread wakes and sees the request
}

void ThreadControl::fail() {
  failed_.store(true);
  terminate();
}

void ThreadControl::pause() {
  paused_.store(true);
  if (resume_) ResetEvent(resume_);
}

void ThreadControl::resume() {
  paused_.store(false);
  if (resume_) SetEvent(resume_);
}

Thread::Thread() : control_(std::make_shared<ThreadControl>()) {}

Thread::~Thread() = default;

bool Thread::start() {
  if (control_->thread_) return false;
  DWORD id = 0;
  // The thread holds a reference on the module of this code (a DLL: Kavorel.dll) and leaves
  // through FreeLibraryAndExitThread, so that a host unloading the library while a worker
  // still finishes its step does not pull the code from under it.
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                         reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&Thread::entry)), &module) &&
      module == GetModuleHandleW(nullptr)) {
    module = nullptr;  // the program itself never unloads
  }
  module_ = module;
  // Suspended until the handle is stored, so the owner's link is complete before the body
  // can end and delete the object.
  HANDLE h = CreateThread(nullptr, 0, entry, this, CREATE_SUSPENDED, &id);
  if (!h) {
    logError("Thread::start", "CreateThread failed", GetLastError());
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    return false;
  }
  control_->thread_ = h;
  SetThreadPriority(h, THREAD_PRIORITY_NORMAL);
  ResumeThread(h);
  return true;
}

DWORD WINAPI Thread::entry(void* param) {
  const MaskedFpu fpu;  // whatever state a new thread starts in, the engines run masked
  auto* self = static_cast<Thread*>(param);
  HMODULE module = self->module_;
  run(self);  // every object of ours is gone when it returns
  if (module) FreeLibraryAndExitThread(module, 0);
  return 0;
}

void Thread::run(Thread* self) {
  Link control = self->control_;
  HWND window = self->finishWindow_;
  std::function<void()> finished = std::move(self->onFinished_);
  setCurrentThread(control.get());
  // A fault of the body or of its destructor ends the run: the owner learns it through
  // failed(), the window that hears of the end reports it as its own.
  auto failed = [&](const char* where) {
    const CallFault fault = currentCxxFault();
    logError(where, fault.what.c_str(), 0);
    control->fail();
    if (window) postToWindow(window, [window, fault] { windowFault("Thread::run", window, 0, fault); });
  };
  try {
    KV_FAULT_POINT("Thread::run", 0);
    self->execute();
  } catch (...) {
    failed("Thread::run");
  }
  try {
    delete self;
  } catch (...) {
    failed("Thread::run, destructor");
  }
  setCurrentThread(nullptr);
  control->ended_.store(true);
  if (finished && window) postToWindow(window, std::move(finished));
}

bool Thread::waitWhilePaused() {
  ThreadControl& c = *control_;
  while (c.paused() && !c.terminated()) {
    if (!c.resume_ || WaitForSingleObject(c.resume_, INFINITE) != WAIT_OBJECT_0) break;
  }
  return !c.terminated();
}

bool Thread::synchronize(HWND window, const std::function<void()>& fn) {
  if (!window || !IsWindow(window)) return false;
  return send(window, kSyncCall, 0, reinterpret_cast<LPARAM>(&fn)) == kSyncCallServed;
}

LRESULT Thread::send(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  const SendScope sending(window);
  const LRESULT answer = SendMessageW(window, msg, wp, lp);
  if (answer == kCallFailed)
    if (ThreadControl* current = currentThread()) current->fail();
  return answer;
}

void Thread::setOnFinished(HWND window, std::function<void()> onFinished) {
  finishWindow_ = window;
  onFinished_ = std::move(onFinished);
}

bool Thread::awaitEnd(const std::vector<Link>& threads, DWORD giveUpMs) {
  constexpr DWORD kPollMs = 20;
  // A send that stays marked with no sent message pending for this thread so long is
  // being handled down this stack: between a worker's mark and its message reaching the
  // queue lie a few instructions.
  constexpr int kStuckPolls = 10;
  const DWORD self = GetCurrentThreadId();
  // Only a thread handling another thread's send can have a worker's send down its stack;
  // any other wait ends when the threads end, however long a mark stays without its send.
  const bool insideASend = InSendMessage() != FALSE;
  // Serves the messages other threads sent to this thread's windows; posted ones stay.
  auto serveSent = [] {
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  };
  const ULONGLONG since = GetTickCount64();
  int stuck = 0;
  for (;;) {
    std::vector<HANDLE> running;
    bool sendingHere = false;
    for (const Link& t : threads) {
      if (!t || t->ended() || !t->handle()) continue;
      running.push_back(t->handle());
      sendingHere = sendingHere || t->sendingTo() == self;
    }
    if (running.empty()) return true;
    if (GetTickCount64() - since >= giveUpMs) {
      logError("Thread::awaitEnd", "a thread told to stop has not ended in time: the wait is given up", 0);
      return false;
    }
    if (running.size() >= MAXIMUM_WAIT_OBJECTS) running.resize(MAXIMUM_WAIT_OBJECTS - 1);
    const DWORD n = static_cast<DWORD>(running.size());
    const DWORD r = MsgWaitForMultipleObjects(n, running.data(), FALSE, kPollMs, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0 + n) {
      serveSent();
      stuck = 0;
    } else if (r == WAIT_TIMEOUT) {
      // The wait wakes only for sends that arrived since the queue's status was last
      // looked at: one that came in just before that look would wait for ever unserved.
      if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) {
        serveSent();
        stuck = 0;
        continue;
      }
      stuck = insideASend && sendingHere ? stuck + 1 : 0;
      if (stuck >= kStuckPolls) return false;
    } else if (r >= n) {  // WAIT_FAILED
      logError("Thread::awaitEnd", "MsgWaitForMultipleObjects failed", GetLastError());
      return false;
    }
  }
}

SendScope::SendScope(HWND window) : thread_(currentThread()) {
  if (!thread_) return;
  previous_ = thread_->sendingTo_.load();
  thread_->sendingTo_.store(GetWindowThreadProcessId(window, nullptr));
}

SendScope::~SendScope() {
  if (thread_) thread_->sendingTo_.store(previous_);
}

namespace {

class FunctionThread final : public Thread {
 public:
  explicit FunctionThread(std::function<void(Thread&)> body) : body_(std::move(body)) {}

 protected:
  void execute() override {
    if (body_) body_(*this);
  }

 private:
  std::function<void(Thread&)> body_;
};

}  // namespace

Thread::Link Thread::launch(std::function<void(Thread&)> body, HWND window,
                            std::function<void()> onFinished) {
  auto* t = new FunctionThread(std::move(body));
  if (onFinished) t->setOnFinished(window, std::move(onFinished));
  Link l = t->link();
  if (!t->start()) {
    delete t;
    return nullptr;
  }
  return l;
}

bool postToWindow(HWND window, std::function<void()> fn) {
  if (!window) return false;
  auto* p = new std::function<void()>(std::move(fn));
  if (!PostMessageW(window, kPostedCall, 0, reinterpret_cast<LPARAM>(p))) {
    delete p;
    return false;
  }
  return true;
}

}  // namespace kv::ui
