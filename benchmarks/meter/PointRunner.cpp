/*
 * Measures the time per point with the sends made from a thread of their own. secondsPerPoint
 * starts engineBody, which takes and frees the lock and sends the messages of each point, while
 * the calling thread pumps messages so that the sends can finish. serveUntil does the same pumping
 * until a condition holds.
 */
#include "PointRunner.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace kvbench {
namespace {

struct Job {
  const PointPlan* plan;
  HANDLE lock;
  double seconds;
};

double now() {
  static const double tick = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1.0 / static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) * tick;
}

// The solver lock around one solver call, as the engines take it.
void lockPair(HANDLE lock) {
  WaitForSingleObject(lock, INFINITE);
  ReleaseMutex(lock);
}

DWORD WINAPI engineBody(void* p) {
  auto* job = static_cast<Job*>(p);
  const PointPlan& plan = *job->plan;
  const double start = now();
  for (int k = 0; k < plan.count; ++k) {
    const int column = plan.firstColumn + k;
    const float current = benchCurrent(column);
    switch (plan.sender) {
      case Sender::TimeMeter:
        lockPair(job->lock);
        SendMessageW(plan.target, 0x401, 0, 0);
        lockPair(job->lock);
        // Written before the send, which returns only once the window has handled the message.
        // Column 60 gives 2 * Dt.
        plan.record->Dxt2 = column * plan.Dt / 30.0;
        // The float travels as its raw bits, not as a rounded integer: 1.0f becomes 0x3F800000.
        SendMessageW(plan.target, 0x400, std::bit_cast<uint32_t>(current), 0);
        break;
      case Sender::FreqMeter:
        lockPair(job->lock);
        SendMessageW(plan.target, 0x400, std::bit_cast<uint32_t>(current),
                     std::bit_cast<uint32_t>(current * 0.5f));
        break;
      case Sender::Floor:
        if (plan.followUp) {
          lockPair(job->lock);
          SendMessageW(plan.target, 0x401, 0, 0);
        }
        lockPair(job->lock);
        SendMessageW(plan.target, 0x400, std::bit_cast<uint32_t>(current), column);
        break;
    }
  }
  job->seconds = (now() - start) / (plan.count > 0 ? plan.count : 1);
  return 0;
}

}  // namespace

float benchCurrent(int column) {
  return static_cast<float>(3.0 * std::sin(column / 9.0) + 0.01 * (column % 7));
}

double secondsPerPoint(const PointPlan& plan) {
  // The mutex starts unowned, or the worker's first wait would never end. The job can live on this
  // stack because a started thread has ended before the function returns.
  Job job{&plan, CreateMutexW(nullptr, FALSE, nullptr), 0};
  HANDLE t = CreateThread(nullptr, 0, engineBody, &job, 0, nullptr);
  if (!t) return -1;
  for (;;) {
    // Waiting on the thread alone would deadlock if this thread owns the target window, since the
    // worker's SendMessage needs it to take messages.
    const DWORD r = MsgWaitForMultipleObjects(1, &t, FALSE, INFINITE, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) break;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  CloseHandle(t);
  CloseHandle(job.lock);
  return job.seconds;
}

void serveUntil(const std::function<bool()>& done) {
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (done()) return;
    // The 1 ms limit has done() asked again even when no message arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
}

}  // namespace kvbench
