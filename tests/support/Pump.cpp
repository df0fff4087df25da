/*
 * Serves the calling thread's messages: `pump` empties the queue, and the two waiting functions
 * alternate it with short waits that end early when a message or a send arrives.
 */
#include "tests/support/Pump.h"

#include "plugin/WinSupport.h"

namespace kvsupport {

constexpr DWORD kWaitMs = 5;

void pump() {
  MSG m;
  // Peeking also runs the window procedures for sends from other threads, which releases those
  // senders.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

bool pumpUntil(const std::function<bool()>& done, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    pump();
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kWaitMs, QS_ALLINPUT | QS_SENDMESSAGE);
  }
  // Serves what arrived during the last wait before the final answer.
  pump();
  return done();
}

void pumpRounds(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kWaitMs, QS_ALLINPUT | QS_SENDMESSAGE);
  }
  pump();
}

}  // namespace kvsupport
