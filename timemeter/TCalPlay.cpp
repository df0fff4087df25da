#include "timemeter/TCalPlay.h"

#include <new>

#include "timemeter/TMesure.h"

namespace kv {

TCalPlay::Started TCalPlay::startPlayback(TVarDll* PDDllT, HWND Hwdle, std::function<void()> onFinished) {
  try {
    auto asking = std::make_shared<std::atomic<bool>>(false);
    auto* play = new TCalPlay(PDDllT, Hwdle, asking);
    if (onFinished) play->setOnFinished(Hwdle, std::move(onFinished));
    ui::Thread::Link link = play->link();
    PDDllT->PCalPlay = play;
    if (!play->start()) {
      PDDllT->PCalPlay = nullptr;
      delete play;
      return {};
    }
    return {link, asking};
  } catch (const std::bad_alloc&) {
    return {};
  }
}

void TCalPlay::execute() {
  do {
    asking_->store(true);
    ui::Thread::send(Hwdle, kMsgPoint, 0, 0);  // a failed step fails the playback: it stops
    asking_->store(false);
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
