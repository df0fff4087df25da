// Tests of the thread class: the synchronous call into the window's thread, the
// cooperative pause and its stop, the end notice, and self-release.
#include "tests/win/ui/UiTestSupport.h"
#include "ui/App.h"
#include "ui/Thread.h"

#include <atomic>
#include <vector>

namespace {

using namespace kv::ui;
using kv::uitest::FormTest;

constexpr DWORD kHangGuardMs = 20000;  // a guard against a hang, not a speed check

bool waitEnded(const Thread::Link& l) {
  HANDLE h = l->handle();
  return waitServingSentMessages({&h, 1}, kHangGuardMs);
}

// Tests that synchronize runs the callable on the window's thread and returns only after
// it ran, and that it answers false for a window that is gone.
TEST_F(FormTest, SynchronizeRunsOnTheWindowThreadAndWaits) {
  const DWORD windowThread = GetCurrentThreadId();
  HWND h = form_->hwnd();
  DWORD ranOn = 0;
  int value = 0;
  bool sawValue = false, served = false, goneServed = true;
  auto link = Thread::launch([&](Thread&) {
    served = Thread::synchronize(h, [&] { ranOn = GetCurrentThreadId(); value = 7; });
    sawValue = value == 7;  // written by the window thread before synchronize returned
    goneServed = Thread::synchronize(reinterpret_cast<HWND>(static_cast<intptr_t>(0x7FFF0)), [] {});
  });
  ASSERT_TRUE(link);
  ASSERT_TRUE(waitEnded(link));
  EXPECT_TRUE(served);
  EXPECT_EQ(ranOn, windowThread);
  EXPECT_TRUE(sawValue);
  EXPECT_FALSE(goneServed);
}

// Tests that a paused thread makes no progress, continues on resume, and ends when asked
// to stop while paused.
TEST(ThreadPause, PausedThreadStopsOnTerminate) {
  std::atomic<int> steps{0};
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE stepped = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  auto link = Thread::launch([&](Thread& t) {
    WaitForSingleObject(go, INFINITE);
    while (t.waitWhilePaused()) {
      ++steps;
      SetEvent(stepped);
      Sleep(1);
    }
  });
  ASSERT_TRUE(link);
  link->pause();
  SetEvent(go);
  Sleep(100);
  EXPECT_EQ(steps.load(), 0) << "paused before its first step";
  link->resume();
  EXPECT_EQ(WaitForSingleObject(stepped, kHangGuardMs), WAIT_OBJECT_0);
  link->pause();
  link->terminate();
  EXPECT_TRUE(waitEnded(link));
  EXPECT_TRUE(link->ended());
  EXPECT_TRUE(link->terminated());
  CloseHandle(go);
  CloseHandle(stepped);
}

// Tests that the wait for a thread's end serves its send to this thread in every case: a
// send whose arrival this thread has already seen (a look at the queue's status takes the
// news of it), and a thread that stays marked as sending here while this thread handles
// no message of another thread (it cannot be waiting for this stack).
struct AwaitCase {
  const char* name;
  bool arrivalSeenBefore;  // the send is pending and its news taken before the wait
  DWORD markedMs;          // the thread is marked as sending here so long before it sends
};

class AwaitEnd : public FormTest, public ::testing::WithParamInterface<AwaitCase> {};

TEST_P(AwaitEnd, ServesTheSendAndReturnsWhenTheThreadHasEnded) {
  const AwaitCase& c = GetParam();
  HWND h = form_->hwnd();
  std::atomic<bool> served{false};
  auto link = Thread::launch([&](Thread&) {
    const SendScope marked(h);
    Sleep(c.markedMs);
    served = Thread::synchronize(h, [] {});
  });
  ASSERT_TRUE(link);
  if (c.arrivalSeenBefore)
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) Sleep(1);
  // Should the wait miss the send, a send of another thread wakes it: the guard fails the
  // test instead of hanging it.
  std::atomic<bool> waiting{true}, rescued{false};
  auto guard = Thread::launch([&](Thread&) {
    for (DWORD waited = 0; waiting && waited < kHangGuardMs; waited += 10) Sleep(10);
    if (waiting) rescued = Thread::synchronize(h, [] {});
  });
  ASSERT_TRUE(guard);
  EXPECT_TRUE(Thread::awaitEnd({link}));
  waiting = false;
  EXPECT_TRUE(link->ended());
  EXPECT_TRUE(served.load());
  EXPECT_FALSE(rescued.load()) << "the wait ended only when another send woke it";
  EXPECT_TRUE(waitEnded(guard));
  EXPECT_TRUE(waitEnded(link));
}

INSTANTIATE_TEST_SUITE_P(Thread, AwaitEnd, ::testing::ValuesIn(std::vector<AwaitCase>{
    {"SendSeenBeforeTheWait", true, 0},
    {"MarkedLongBeforeItSends", false, 1000},
}), [](const auto& i) { return std::string(i.param.name); });

// Tests that a wait for a thread that does not end gives up after the bound it was given
// and says so, rather than holding the window's thread for ever.
TEST_F(FormTest, AwaitEndGivesUpOnAThreadThatDoesNotEnd) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto link = Thread::launch([release](Thread&) { WaitForSingleObject(release, INFINITE); });
  ASSERT_TRUE(link);
  EXPECT_FALSE(Thread::awaitEnd({link}, 200));
  EXPECT_FALSE(link->ended());
  SetEvent(release);
  EXPECT_TRUE(waitEnded(link));
  CloseHandle(release);
}

class Flagging : public Thread {
 public:
  Flagging(std::atomic<bool>* destroyed, Thread::Link* seenLink) : destroyed_(destroyed) {
    *seenLink = link();
  }
  ~Flagging() override { destroyed_->store(true); }

 protected:
  void execute() override {
    while (!terminated()) Sleep(1);
  }

 private:
  std::atomic<bool>* destroyed_;
};

// Tests that a thread object deletes itself when its body returns, and that the end
// notice then runs on the window's thread.
TEST_F(FormTest, ThreadFreesItselfAndNotifiesTheWindow) {
  std::atomic<bool> destroyed{false};
  Thread::Link fromCtor;
  auto* t = new Flagging(&destroyed, &fromCtor);
  DWORD notifiedOn = 0;
  bool destroyedBeforeNotice = false;
  t->setOnFinished(form_->hwnd(), [&] {
    notifiedOn = GetCurrentThreadId();
    destroyedBeforeNotice = destroyed.load();
  });
  ASSERT_TRUE(t->start());
  Thread::Link link = fromCtor;
  link->terminate();
  ASSERT_TRUE(waitEnded(link));
  EXPECT_TRUE(destroyed.load());
  EXPECT_EQ(notifiedOn, 0u) << "the notice is posted, not run on the thread";
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ(notifiedOn, GetCurrentThreadId());
  EXPECT_TRUE(destroyedBeforeNotice);
}

}  // namespace
