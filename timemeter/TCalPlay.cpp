#include "timemeter/TCalPlay.h"

#include <new>

#include "timemeter/TMesure.h"

namespace kv {

ui::Thread::Link TCalPlay::startPlayback(TVarDll* PDDllT, HWND Hwdle) {
  auto* play = new (std::nothrow) TCalPlay(PDDllT, Hwdle);
  if (play == nullptr) return nullptr;
  ui::Thread::Link link = play->link();
  PDDllT->PCalPlay = play;
  if (!play->start()) {
    PDDllT->PCalPlay = nullptr;
    delete play;
    return nullptr;
  }
  return link;
}

void TCalPlay::execute() {
  do {
    SendMessageW(Hwdle, kMsgPoint, 0, 0);
    // A window that is gone has nobody to play to.
    if (!IsWindow(Hwdle)) break;
    waitWhilePaused();
  } while (!terminated());

  // PCalPlay names a running playback only; cleared on the window's thread, which is the
  // one that reads the record (a window that is gone reads nothing any more).
  TVarDll* record = PDDllT;
  TCalPlay* self = this;
  const auto clear = [record, self] {
    if (record->PCalPlay == self) record->PCalPlay = nullptr;
  };
  try {
    if (!ui::Thread::synchronize(Hwdle, clear)) clear();
  } catch (...) {
    clear();
  }
}

}  // namespace kv
