// Tests of the time-domain window's lifecycle around its playback thread and its recording
// file: a window destroyed without a close while its playback is paused, a playback
// request still in flight after the playback was stopped, a window that started several
// playbacks, and two windows of one meter sharing the recording file name.
//
// The context record's life is read from the C runtime's heap, which the library and the
// suite share (msvcrt): _msize of a live block is its size. Its end is seen by a watch on
// the library's frees: a freed block may be reused at once by another allocation.
#include "TraceSupport.h"

#include <malloc.h>

#include <functional>

#include "tests/support/FreeWatch.h"
#include "tests/support/Threads.h"
#include "tests/support/WindowHook.h"

namespace tmtest {
namespace {

constexpr wchar_t kFile[] = L"Ins3.Osc";
constexpr wchar_t kInUse[] = L"Ins3.Osc: the recording file is in use by another window of this meter";

bool allocated(const void* p) { return _msize(const_cast<void*>(p)) != static_cast<size_t>(-1); }

int64_t fileSize(const wchar_t* name) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (!GetFileAttributesExW(name, GetFileExInfoStandard, &a)) return -1;
  return (static_cast<int64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

std::wstring panel(HWND meter, int index) {
  wchar_t buf[512] = {};
  SendMessageW(control(meter, id::Erreur), SB_GETTEXTW, index, reinterpret_cast<LPARAM>(buf));
  return buf;
}

// Runs `onRequest` inside the window's handling of the first playback request (0x400 with
// wParam 0) that reaches it, while the playback thread waits in its send; afterwards the
// request goes on to the window unless `onRequest` returned false. The window's procedure
// is restored when the window goes.
class RequestHook {
 public:
  RequestHook(HWND meter, std::function<bool()> onRequest)
      : onRequest_(std::move(onRequest)), hook_(meter, [this](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
          if (msg != 0x400 || wp != 0 || lp != 0 || fired) return false;
          fired = true;
          const bool forward = onRequest_();
          result = 0;
          return !forward || !IsWindow(h);
        }) {}
  bool fired = false;

 private:
  std::function<bool()> onRequest_;
  kvsupport::WindowHook hook_;  // last: what it calls is set up before it
};

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileW(kFile);
    before_ = kvsupport::processThreads();
  }
  void TearDown() override {
    closeAllMeters();
    DeleteFileW(kFile);
  }
  // The library's threads started since the test began that still run.
  std::vector<DWORD> workers() const {
    return kvsupport::threadsOf(kavorel(), kvsupport::threadsSince(before_));
  }
  // Records `n` points of distinct currents and ends the recording.
  static void record(HWND meter, int n) {
    kv::TVarDll& rec = recordOf(meter);
    rec.FTailleMo = 10 * 1048576;  // as an engine sets it before its first point
    click(control(meter, id::Enreg));
    ASSERT_TRUE(isDown(control(meter, id::Enreg)));
    asEngine([&] {
      Engine e{meter, rec};
      for (int k = 1; k <= n; ++k) {
        e.followUp();
        e.pointAt(k % 300, 1e-3f * static_cast<float>(k));
      }
    });
    click(control(meter, id::Arret));
    ASSERT_FALSE(isDown(control(meter, id::Enreg)));
    ASSERT_EQ(fileSize(kFile), 20 * n);
  }

  std::vector<DWORD> before_;
};

// Tests that a window destroyed without a close (its owner went first) while its playback
// is paused ends that playback: the thread, the record and the library's reference go.
TEST_F(Lifecycle, DestroyedWhilePlaybackIsPausedEndsIt) {
  HostArrays arrays;
  HWND meter = openOnTimeBase(arrays, 1e-3);
  ASSERT_NE(meter, nullptr);
  record(meter, 40);
  const kv::TVarDll* rec = &recordOf(meter);
  ASSERT_TRUE(allocated(rec));
  const kvsupport::FreeWatch watch(kavorel(), rec);
  ASSERT_TRUE(watch.armed());

  click(control(meter, id::Lecture));
  click(control(meter, id::Pause));  // before the first request is served
  ASSERT_TRUE(isDown(control(meter, id::Lecture)));
  ASSERT_TRUE(isDown(control(meter, id::Pause)));
  pumpRounds(20);  // the first point plays; then the thread waits in its pause
  ASSERT_TRUE(isDown(control(meter, id::Lecture)));
  const std::vector<DWORD> playback = workers();
  ASSERT_EQ(playback.size(), 1u);

  DestroyWindow(meter);
  EXPECT_TRUE(kvsupport::settle(playback));
  EXPECT_TRUE(kvsupport::settle(workers()));
  EXPECT_TRUE(watch.freed());
}

// Tests that a playback request that reaches the window after Enreg stopped the playback
// is neither recorded nor drawn, while an engine's point of 0 A (the same wParam 0) that
// comes next is recorded.
TEST_F(Lifecycle, LatePlaybackRequestIsNotRecorded) {
  HostArrays arrays;
  HWND meter = openOnTimeBase(arrays, 1e-3);
  ASSERT_NE(meter, nullptr);
  record(meter, 40);
  RequestHook hook(meter, [&] {
    click(control(meter, id::Enreg));  // stops the playback; a new recording starts
    return true;                       // this request, now late, goes to the window
  });
  click(control(meter, id::Lecture));
  ASSERT_TRUE(pumpUntil([&] { return hook.fired && recordOf(meter).PCalPlay == nullptr; }));
  ASSERT_TRUE(isDown(control(meter, id::Enreg)));
  EXPECT_EQ(fileSize(kFile), 0);

  kv::TVarDll& rec = recordOf(meter);
  asEngine([&] {
    Engine e{meter, rec};
    e.followUp();
    e.point(0.5e-3, 0.0f);
  });
  EXPECT_EQ(fileSize(kFile), 20);
  click(control(meter, id::Arret));
}

// Tests that the record outlives every playback thread the window started, not only the
// last one: a first playback, stopped while it waits in a send, is still running when a
// second one has started and ended and the window is gone.
TEST_F(Lifecycle, RecordOutlivesEveryPlaybackThread) {
  HostArrays arrays;
  HWND meter = openOnTimeBase(arrays, 1e-3);
  ASSERT_NE(meter, nullptr);
  record(meter, 40);
  const kv::TVarDll* rec = &recordOf(meter);
  ASSERT_TRUE(allocated(rec));
  const kvsupport::FreeWatch watch(kavorel(), rec);
  ASSERT_TRUE(watch.armed());
  bool recordAliveForFirst = false;
  RequestHook hook(meter, [&] {
    // The first playback waits in this send until the hook returns.
    click(control(meter, id::Arret));    // stops it
    click(control(meter, id::Lecture));  // a second playback starts
    DestroyWindow(meter);                // and the window goes without a close
    pumpRounds(100);                     // the second playback ends meanwhile
    recordAliveForFirst = !watch.freed();
    return false;
  });
  click(control(meter, id::Lecture));
  ASSERT_TRUE(pumpUntil([&] { return hook.fired; }));
  EXPECT_TRUE(recordAliveForFirst);
  EXPECT_TRUE(kvsupport::settle(workers()));
  EXPECT_TRUE(watch.freed());
}

// Tests that a second window of a meter whose first window holds the recording file says
// so, neither deletes nor records into nor plays that file, and leaves it at its close;
// the first window deletes the file it made when it closes, and the name is free again.
TEST_F(Lifecycle, SecondWindowOfAMeterLeavesTheFirstOnesFile) {
  HostArrays arrays;
  HWND first = openOnTimeBase(arrays, 1e-3);
  ASSERT_NE(first, nullptr);
  record(first, 30);

  HWND second = openMeter(arrays, 9);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(panel(second, 1), kInUse);
  EXPECT_EQ(fileSize(kFile), 600);

  for (int key : {id::Enreg, id::Lecture}) {
    SCOPED_TRACE(key);
    host().clear();
    click(control(second, key));
    EXPECT_FALSE(isDown(control(second, id::Enreg)));
    EXPECT_FALSE(isDown(control(second, id::Lecture)));
    EXPECT_EQ(recordOf(second).F, nullptr);
    EXPECT_EQ(panel(second, 1), kInUse);
    EXPECT_EQ(host().texts(0), std::vector<std::wstring>{std::wstring(L"0101;Kavorel.dll;") + kInUse});
    EXPECT_EQ(fileSize(kFile), 600);
  }
  ASSERT_TRUE(closeMeter(second));
  EXPECT_EQ(fileSize(kFile), 600);

  // The first window's recording is whole: it plays back to its end.
  click(control(first, id::Lecture));
  ASSERT_TRUE(pumpUntil([&] { return !isDown(control(first, id::Lecture)) && recordOf(first).PCalPlay == nullptr; }));
  EXPECT_EQ(recordOf(first).Dxt2, 30 * 1e-3 / 30.0);
  ASSERT_TRUE(closeMeter(first));
  EXPECT_EQ(fileSize(kFile), -1);

  // With the first window gone, the name is free again for the next window.
  HWND third = openMeter(arrays, 9);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(panel(third, 1), L"");
  record(third, 5);
  ASSERT_TRUE(closeMeter(third));
  EXPECT_EQ(fileSize(kFile), -1);
}

}  // namespace
}  // namespace tmtest
