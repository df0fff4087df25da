// The window-side primitives of the engine's status routines (EngineStatus.h) for the
// time-domain meter window. Called on the engine's thread; each primitive that touches the
// window is carried out on the window's thread through ui::Thread::synchronize while the
// engine waits. A window that is gone answers with empty texts and false and changes
// nothing; host messages and the date and time texts need no window and are made on the
// engine's thread.
#pragma once

#include <string>
#include <string_view>

#include "plugin/WinSupport.h"
#include "timemeter/core/EngineStatus.h"
#include "ui/Thread.h"

namespace kv {

// The run's own notices always go to the host; the window's power controls, panels and
// cursor change only while the run is the window's current one (TMesure::runIsCurrent): a
// stopped engine that ends during a playback or a later run leaves them to that one.
class EngineReport final : public StatusWindow {
 public:
  // `run`: the engine's thread control, the identity the window knows its engine by.
  EngineReport(HWND window, const ui::ThreadControl* run) : window_(window), run_(run) {}

  void powerControlsOff() override;
  std::u16string caption() override;
  void setPanel0(std::u16string_view text) override;
  std::u16string panel0() override;
  void setPanel1(std::u16string_view text) override;
  bool allume() override;
  void defaultCursor() override;
  std::u16string shortDate() override;
  std::u16string longTime() override;
  void sendToHost(std::u16string_view text, int kind) override;
  void hostExternalTimeBase(bool on) override;
  std::u16string text(uint16_t n) override;
  std::u16string clockText(double seconds) override;

 private:
  HWND window_;                 // not ours
  const ui::ThreadControl* run_;  // identity only
  std::u16string panel0_;        // what this run put into panel 0, shown or not
};

// Clock text hh:mm:ss:uuuuuu of a simulated time with the time of day in the user's long
// time format (MmSs, Scales.h); 24 hours and more keep counting hours. Any thread.
std::u16string localClockText(double seconds);

}  // namespace kv
